// The offset-linked list under every insertion and removal order of small
// lists, checked after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "blocks/offlist.h"

using namespace tarn::db;

namespace {

struct Node {
    uint32_t key;
    uint32_t next;
    uint32_t prev;
};
using L = OffList<Node, &Node::next, &Node::prev>;

// Checks forward order, backward links, the head's back link and the keys.
void check(uint8_t *base, uint32_t head, const std::vector<uint32_t> &keys)
{
    std::vector<uint32_t> seen;
    uint32_t prev = NIL;
    for (Node *n = L::at(base, head); n; n = L::at(base, n->next)) {
        ASSERT_LT(seen.size(), 16u) << "cycle";
        if (prev != NIL) {
            ASSERT_EQ(n->prev, prev);
        }
        seen.push_back(n->key);
        prev = L::off(base, n);
    }
    ASSERT_EQ(seen, keys);
}

} // namespace

TEST(OffList, EverySortedInsertionAndRemovalOrder)
{
    // Keys with a duplicate, so equal keys must go after their equals.
    const std::vector<uint32_t> keys = {3, 1, 4, 1, 5};
    for (size_t n = 1; n <= keys.size(); n++) {
        std::vector<size_t> ins(n);
        std::iota(ins.begin(), ins.end(), 0);
        do {
            alignas(Node) uint8_t seg[4 + 8 * sizeof(Node)];
            memset(seg, 0xAB, sizeof seg);
            uint32_t head = NIL;
            auto node = [&](size_t i) { return reinterpret_cast<Node *>(seg + 4 + i * sizeof(Node)); };
            std::vector<std::pair<uint32_t, size_t>> expect;
            for (size_t i : ins) {
                node(i)->key = keys[i];
                L::insert_sorted(seg, head, node(i), [](const Node &x) { return x.key; });
                expect.emplace_back(keys[i], expect.size());
                std::stable_sort(expect.begin(), expect.end(),
                                 [](auto &a, auto &b) { return a.first < b.first; });
                std::vector<uint32_t> k;
                for (auto &e : expect)
                    k.push_back(e.first);
                check(seg, head, k);
                if (HasFatalFailure())
                    return;
            }
            // Every removal order of the full list.
            std::vector<size_t> rem(n);
            std::iota(rem.begin(), rem.end(), 0);
            do {
                uint32_t h2 = NIL;
                alignas(Node) uint8_t seg2[sizeof seg];
                memcpy(seg2, seg, sizeof seg);
                h2 = head;
                std::vector<size_t> left(ins.begin(), ins.end());
                for (size_t r : rem) {
                    L::unlink(seg2, h2, reinterpret_cast<Node *>(seg2 + 4 + r * sizeof(Node)));
                    left.erase(std::find(left.begin(), left.end(), r));
                    std::vector<uint32_t> k;
                    for (Node *x = L::at(seg2, h2); x; x = L::at(seg2, x->next))
                        k.push_back(x->key);
                    std::vector<uint32_t> want;
                    for (size_t i : left)
                        want.push_back(keys[i]);
                    std::sort(want.begin(), want.end());
                    ASSERT_EQ(k, want);
                    check(seg2, h2, k);
                    if (HasFatalFailure())
                        return;
                }
                ASSERT_EQ(h2, NIL);
            } while (std::next_permutation(rem.begin(), rem.end()));
        } while (std::next_permutation(ins.begin(), ins.end()));
    }
}

TEST(OffList, HeadBackLinkConvention)
{
    alignas(Node) uint8_t seg[3 * sizeof(Node)];
    uint32_t head = NIL;
    auto *a = reinterpret_cast<Node *>(seg), *b = a + 1;
    L::push_head(seg, head, a);
    EXPECT_EQ(a->prev, L::off(seg, a)); // the head keeps its own offset
    L::push_head(seg, head, b);
    EXPECT_EQ(b->prev, L::off(seg, b));
    EXPECT_EQ(a->prev, L::off(seg, b));
    L::unlink(seg, head, b);
    EXPECT_EQ(a->prev, NIL); // removal of the head leaves -1
    EXPECT_EQ(L::pop_head(seg, head), a);
    EXPECT_EQ(L::pop_head(seg, head), nullptr);
}

TEST(OffList, HintedInsertionStaysSortedWhateverTheHint)
{
    // Every insertion order of five keys, each insertion given every hint
    // there is (none, and each record already on the list): a right hint is
    // taken, a wrong one falls back to the walk, and the list stays sorted.
    const std::vector<uint32_t> keys = {30, 10, 40, 20, 50};
    std::vector<size_t> ins(keys.size());
    std::iota(ins.begin(), ins.end(), 0);
    do {
        std::vector<size_t> on; // records on the list so far
        for (size_t i : ins) {
            for (size_t h = 0; h <= on.size(); h++) {
                alignas(Node) uint8_t seg[4 + 8 * sizeof(Node)];
                uint32_t head = NIL;
                auto node = [&](size_t k) { return reinterpret_cast<Node *>(seg + 4 + k * sizeof(Node)); };
                auto key = [](const Node &x) { return x.key; };
                for (size_t k : on) {
                    node(k)->key = keys[k];
                    L::insert_sorted(seg, head, node(k), key);
                }
                node(i)->key = keys[i];
                L::insert_sorted(seg, head, node(i), key, h == on.size() ? nullptr : node(on[h]));
                std::vector<uint32_t> want;
                for (size_t k : on)
                    want.push_back(keys[k]);
                want.push_back(keys[i]);
                std::sort(want.begin(), want.end());
                check(seg, head, want);
                if (HasFatalFailure())
                    return;
            }
            on.push_back(i);
        }
    } while (std::next_permutation(ins.begin(), ins.end()));
}
