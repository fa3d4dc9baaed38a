// Linked like the commands: its one call is answered by a throw helper of the
// runtime (a substring past the end).
#include <string_view>

int main(int argc, char **argv)
{
    const std::string_view self(argv[0]);
    return static_cast<int>(self.substr(self.size() + static_cast<std::size_t>(argc)).size());
}
