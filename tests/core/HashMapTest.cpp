/*
 * Pins down the hash containers' layout as well as their contents: capacity, growth threshold,
 * bucket choice and chain order for HashMap, insertion order for LinkedHashMap, and positions for
 * LinkedList. Plain HashMap iteration follows bucket index and then the chain, so a change to
 * hashing or growth shows up here as a changed order. The helpers flatten a container into a
 * vector, which lets one comparison cover both content and order.
 */
#include "core/HashMap.h"
#include "core/LinkedHashMap.h"
#include "core/LinkedList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using Pyrane::HashMap;
using Pyrane::LinkedHashMap;
using Pyrane::LinkedList;
using Pyrane::String;

namespace
{

// Serves both map types, but needs keys with toStdString(); the integer maps below gather their
// keys by hand.
template <typename Map> std::vector<std::string> keysInIterationOrder(const Map& map)
{
    std::vector<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.key.toStdString());
    return keys;
}

std::vector<std::string> listContents(const LinkedList<std::string>& list)
{
    std::vector<std::string> out;
    for (const auto& value : list)
        out.push_back(value);
    return out;
}

} // namespace

// Requests below 1 become 1, and those above 0x40000000 are held there, the largest power of two a
// signed 32-bit int can hold.
TEST(HashMapBuckets, CapacityIsThePowerOfTwoAtOrAboveTheRequest)
{
    const std::pair<int, int> cases[] = {{1, 1}, {3, 4}, {16, 16}, {17, 32}, {100, 128}, {0x40000005, 0x40000000},
                                         {0, 1}, {-7, 1}};
    for (const auto& [requested, capacity] : cases)
        EXPECT_EQ((HashMap<int, int>::roundUpCapacity(requested)), capacity) << requested;

    // The threshold is capacity times load factor with the fraction dropped: 32 * 0.75 is 24,
    // while 1 * 0.75 becomes 0.
    const std::tuple<int, int, int> built[] = {{16, 16, 12}, {1, 1, 0}, {3, 4, 3}, {17, 32, 24}, {100, 128, 96}};
    for (const auto& [requested, capacity, threshold] : built)
    {
        const HashMap<int, int> map(requested, 0.75f);
        EXPECT_EQ(map.getCapacity(), capacity);
        EXPECT_EQ(map.getThreshold(), threshold);
    }
}

// A negative hash must still give a valid index: -5 in 16 buckets lands in 11, which is -5 + 16,
// and in 1024 buckets in 1019. The bucket for a small table cannot be masked out of the one for a
// large table: "a" is in 103 of 1024, whose low four bits are 7, yet in 1 of 16. Growth therefore
// has to place entries again from their hashes.
TEST(HashMapBuckets, IndexSpreadsTheSignedRemainder)
{
    struct Case
    {
        int64_t hash;
        int capacity;
        int bucket;
    };
    const Case cases[] = {
        {String("a").hashCode(), 16, 1},      {String("a").hashCode(), 1024, 103},   {-5, 16, 11}, {-5, 1024, 1019},
        {String("Status").hashCode(), 16, 2}, {String("Status").hashCode(), 32, 18}, {0, 16, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ((HashMap<String, int>::bucketIndex(c.hash, c.capacity)), c.bucket) << c.hash << " / " << c.capacity;
    // Guards the table above: its "Status" rows test a negative hash only as long as this holds.
    EXPECT_LT(String("Status").hashCode(), 0);
}

TEST(HashMapBuckets, IterationVisitsBucketsInIndexOrderNewestFirst)
{
    HashMap<String, int> map;
    map.put(String("Status"), 1); // bucket 2
    map.put(String("a"), 2);      // bucket 1
    EXPECT_EQ(keysInIterationOrder(map), (std::vector<std::string>{"a", "Status"}));

    HashMap<int, int> ints;
    ints.put(3, 30);
    ints.put(-3, -30); // same hash, same chain, newest first
    std::vector<int> keys;
    for (const auto& e : ints)
        keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<int>{-3, 3}));
    // Both keys share a hash, so finding the right value shows that lookup compares the keys
    // themselves.
    EXPECT_EQ(ints.findEntry(3)->value, 30);
    EXPECT_EQ(ints.findEntry(-3)->value, -30);
    EXPECT_EQ(ints.size(), 2);
}

// With a threshold of 12 the twelfth distinct key still fits into 16 buckets; the thirteenth
// doubles them to 32.
TEST(HashMapGrowth, DoublesWhenTheCountReachesTheThreshold)
{
    // distinct keys put -> capacity, threshold
    const std::tuple<int, int, int> steps[] = {{12, 16, 12}, {13, 32, 24}, {24, 32, 24}, {25, 64, 48}, {49, 128, 96}};
    HashMap<int, int> map(16, 0.75f);
    int n = 0;
    for (const auto& [keys, capacity, threshold] : steps)
    {
        // The count carries on from one step to the next, so a single map passes through three
        // doublings.
        while (n < keys)
        {
            map.put(n, n * 10);
            ++n;
        }
        EXPECT_EQ(map.getCapacity(), capacity) << keys;
        EXPECT_EQ(map.getThreshold(), threshold) << keys;
    }
    // Every entry must still be reachable after being moved to its new bucket.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(map.findEntry(i)->value, i * 10);

    // One bucket has a threshold of 0, so the very first put already grows the table.
    HashMap<int, int> tiny(1, 0.75f);
    tiny.put(7, 1);
    EXPECT_EQ(tiny.getCapacity(), 2);
    EXPECT_EQ(tiny.findEntry(7)->value, 1);
}

TEST(HashMapEntries, PutReplacesAndRemoveUnlinks)
{
    HashMap<String, String> map;
    map.put(String("k"), String("v1"));
    map.put(String("k"), String("v2"));
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.findEntry(String("k"))->value.toStdString(), "v2");
    EXPECT_FALSE(map.remove(String("absent")));
    EXPECT_EQ(map.size(), 1);
    EXPECT_TRUE(map.remove(String("k")));
    // An absent key gives a null pointer, so a caller has to test the result before reading its
    // value.
    EXPECT_EQ(map.findEntry(String("k")), nullptr);
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.getCapacity(), 16);
}

TEST(HashMapEntries, PointerAndByteKeys)
{
    int a = 0, b = 0;
    HashMap<int*, int> pointers;
    pointers.put(&a, 1);
    pointers.put(&b, 2);
    EXPECT_EQ(pointers.findEntry(&a)->value, 1);
    EXPECT_EQ(pointers.findEntry(&b)->value, 2);
    EXPECT_EQ(pointers.findEntry(nullptr), nullptr);

    // Covers the whole range of the key type, including values above 127, which a signed byte
    // would turn negative.
    HashMap<uint8_t, int> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.put(static_cast<uint8_t>(i), i);
    EXPECT_EQ(bytes.size(), 256);
    EXPECT_EQ(bytes.findEntry(200)->value, 200);
}

// Random puts and removes against the standard library's map as the reference.
TEST(HashMapEntries, AgreesWithTheStandardMapOverRandomOperations)
{
    // The fixed seed makes the sequence the same on every run. Keys run from -1500 to 1499, few
    // enough for 20000 steps to hit many of them again, and about a third of the steps remove.
    std::mt19937 random(1234);
    HashMap<int, int> map;
    std::unordered_map<int, int> reference;
    for (int step = 0; step < 20000; ++step)
    {
        const int key = static_cast<int>(random() % 3000) - 1500;
        if (random() % 3 == 0)
            EXPECT_EQ(map.remove(key), reference.erase(key) == 1);
        else
        {
            map.put(key, step);
            reference[key] = step;
        }
    }
    ASSERT_EQ(map.size(), static_cast<int>(reference.size()));
    for (const auto& [key, value] : reference)
        ASSERT_EQ(map.findEntry(key)->value, value);
    // The loop above shows that nothing is missing; this one shows that iteration yields nothing
    // extra. at() throws on a key the reference lacks, and the count catches an entry visited
    // twice.
    int visited = 0;
    for (const auto& e : map)
    {
        ASSERT_EQ(reference.at(e.key), e.value);
        ++visited;
    }
    EXPECT_EQ(visited, map.size());
}

TEST(HashMapCopies, AreDeepAndKeepChainOrder)
{
    // Its reference count serves as a probe: each map entry sharing this text adds one, so leaked
    // or doubly destroyed values would show.
    const String value("shared value");
    // Declared outside the block so that it outlives the original map, and on the heap so that it
    // can be destroyed before the last count.
    auto copy = std::make_unique<HashMap<String, String>>();
    {
        HashMap<String, String> original;
        for (int i = 0; i < 40; ++i)
            original.put(String("key") + i, value);
        *copy = original;
        HashMap<String, String> constructed(original);
        EXPECT_EQ(keysInIterationOrder(constructed), keysInIterationOrder(original));
        EXPECT_EQ(constructed.getCapacity(), original.getCapacity());
        EXPECT_EQ(constructed.getThreshold(), original.getThreshold());
        // Replaces one value and removes another in the original, which leaves it 38 of its 40
        // shared references and must not reach the copies.
        original.put(String("key1"), String("changed"));
        original.remove(String("key2"));
        EXPECT_EQ(constructed.findEntry(String("key1"))->value.toStdString(), "shared value");
        EXPECT_NE(constructed.findEntry(String("key2")), nullptr);
        EXPECT_EQ(value.getCharPointer()->getReferenceCount(), 1 + 38 + 40 + 40); // holder, original, two copies
    }
    EXPECT_EQ(copy->size(), 40);
    EXPECT_EQ(copy->findEntry(String("key2"))->value.toStdString(), "shared value");
    copy.reset();
    EXPECT_EQ(value.getCharPointer()->getReferenceCount(), 1); // every value destroyed once
}

// Putting an existing key again keeps its place; removing it first sends it to the end. The
// removal case takes out the first, a middle and the last of five entries, since each mends
// different links.
TEST(LinkedHashMapOrder, FollowsInsertionThroughRemovalsReinsertsAndGrowth)
{
    using Keys = std::vector<std::string>;
    struct Step
    {
        bool put;
        const char* key;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Keys expected;
    };
    const Case cases[] = {
        {"insertion", {{true, "c"}, {true, "a"}, {true, "b"}}, {"c", "a", "b"}},
        {"put again keeps the place", {{true, "c"}, {true, "a"}, {true, "c"}}, {"c", "a"}},
        {"remove and put again moves to the end", {{true, "c"}, {true, "a"}, {false, "c"}, {true, "c"}}, {"a", "c"}},
        {"remove first, middle, last",
         {{true, "1"}, {true, "2"}, {true, "3"}, {true, "4"}, {true, "5"}, {false, "1"}, {false, "3"}, {false, "5"}},
         {"2", "4"}},
        {"remove everything then refill", {{true, "x"}, {false, "x"}, {true, "y"}, {true, "x"}}, {"y", "x"}},
        {"remove absent", {{true, "x"}, {false, "q"}}, {"x"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkedHashMap<String, int> map;
        for (const auto& step : c.steps)
        {
            if (step.put)
                map.put(String(step.key), 1);
            else
                map.remove(String(step.key));
        }
        EXPECT_EQ(keysInIterationOrder(map), c.expected);
        EXPECT_EQ(map.size(), static_cast<int>(c.expected.size()));
    }

    // Keys go in from 99 down to 0, so the expected order cannot be mistaken for a sorted one.
    LinkedHashMap<String, int> grown;
    std::vector<std::string> expected;
    for (int i = 99; i >= 0; --i)
    {
        grown.put(String("k") + i, i);
        expected.push_back((String("k") + i).toStdString());
    }
    // The 97th key goes past the threshold of 96 that belongs to 128 buckets.
    EXPECT_EQ(grown.getCapacity(), 256);
    EXPECT_EQ(keysInIterationOrder(grown), expected);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown.get(String("k") + i), i);
}

TEST(LinkedHashMapCopies, BuildTheirOwnOrder)
{
    auto original = std::make_unique<LinkedHashMap<String, int>>();
    for (const char* key : {"z", "y", "x", "w"})
        original->put(String(key), 1);
    // After this the order is z, x, w, y, which a copy cannot get by chance from the first
    // insertions.
    original->remove(String("y"));
    original->put(String("y"), 2);

    LinkedHashMap<String, int> constructed(*original);
    LinkedHashMap<String, int> assigned;
    // An entry already present must vanish on assignment.
    assigned.put(String("old"), 0);
    assigned = *original;
    original.reset(); // the copies must not point into its entries

    // Appending and removing the first key touch both ends of the order, which would go wrong if a
    // copy's ends still led into the other map.
    for (auto* copy : {&constructed, &assigned})
    {
        EXPECT_EQ(keysInIterationOrder(*copy), (std::vector<std::string>{"z", "x", "w", "y"}));
        copy->put(String("v"), 3);
        copy->remove(String("z"));
        EXPECT_EQ(keysInIterationOrder(*copy), (std::vector<std::string>{"x", "w", "y", "v"}));
        EXPECT_EQ(copy->get(String("y")), 2);
    }
}

// get() returns a reference that can be assigned through, and it inserts a missing key. To ask
// whether a key exists without growing the map, use findEntry.
TEST(LinkedHashMapValues, GetReturnsTheStoredValue)
{
    LinkedHashMap<String, int> map;
    map.put(String("a"), 1);
    map.get(String("a")) = 5;
    EXPECT_EQ(map.findEntry(String("a"))->value, 5);
    EXPECT_EQ(map.get(String("missing")), 0); // put with an empty value
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(keysInIterationOrder(map), (std::vector<std::string>{"a", "missing"}));
}

TEST(LinkedListPositions, InsertAndRemoveByPosition)
{
    LinkedList<std::string> list;
    for (const char* v : {"a", "b", "c"})
        list.append(v);
    list.insertAt(1, "x");
    EXPECT_EQ(listContents(list), (std::vector<std::string>{"a", "x", "b", "c"}));
    EXPECT_EQ(list.removeAt(0), "a");
    EXPECT_EQ(listContents(list), (std::vector<std::string>{"x", "b", "c"}));
    // A position equal to the size is valid and appends.
    list.insertAt(list.size(), "y");
    EXPECT_EQ(listContents(list), (std::vector<std::string>{"x", "b", "c", "y"}));
    EXPECT_EQ(list.removeAt(3), "y"); // the last node: the list's end moves back
    list.append("z");
    EXPECT_EQ(listContents(list), (std::vector<std::string>{"x", "b", "c", "z"}));
    list.insertAt(0, "w");
    EXPECT_EQ(list.get(0), "w");
    EXPECT_EQ(list.indexOf("c"), 3);
    EXPECT_EQ(list.removeAt(9), ""); // outside: nothing removed
    EXPECT_EQ(list.size(), 5);

    LinkedList<std::string> copy(list);
    // Starting from five elements the positions are 2, 2, 1, 1, 0, so removal meets inner nodes,
    // the last node and finally the sole one.
    while (list.size() > 0)
        list.removeAt(list.size() / 2);
    EXPECT_EQ(listContents(list), std::vector<std::string>{});
    // An emptied list must have forgotten both ends, or this append would hang on to a removed
    // node.
    list.append("only");
    EXPECT_EQ(list.removeAt(0), "only");
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(listContents(copy), (std::vector<std::string>{"w", "x", "b", "c", "z"}));
}
