/* The floor of every start-up measurement: a static C program that does
 * nothing. */
int main(void)
{
    return 0;
}
