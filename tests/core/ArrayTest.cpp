/*
 * Puts the array, pointer array and set containers through edits and compares contents, return
 * values, capacities and live-object counts with literal expectations. Many tests are tables: each
 * row builds a fresh container, applies one callable to it, and the loop below the table checks
 * the outcome. Counted and Tracked keep static counters that expose a lost or doubled destruction,
 * so they are read inside the container's scope and again after it has closed. Several cases pass
 * a container or one of its own elements back into it, because an edit can move or destroy the
 * argument while it is still needed.
 */
#include "core/Array.h"
#include "core/PointersArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using Pyrane::Array;
using Pyrane::OwnedPointersArray;
using Pyrane::OwnedPointersSet;
using Pyrane::PointersArray;
using Pyrane::Set;
using Pyrane::String;

namespace
{

// Adds the items one at a time to a default-built array, so duplicates are kept and an empty list
// gives an empty array.
Array<String> strings(std::vector<const char*> items)
{
    Array<String> a;
    for (const char* item : items)
        a.add(String(item));
    return a;
}

// A null string becomes "<null>", which keeps it apart from an empty one in the expected lists.
// The set tests pass a Set<String> here too.
std::vector<std::string> contents(const Array<String>& a)
{
    std::vector<std::string> out;
    for (const String& s : a)
        out.push_back(s.isNull() ? "<null>" : s.toStdString());
    return out;
}

// A value element that owns heap memory, as strings and values do, and counts how many copies
// are alive. All-zero is its empty state, and it survives bitwise relocation.
struct Counted
{
    // Counts the instances that own an int. Empty ones are left out, so an element in its all-zero
    // state adds nothing.
    static inline int alive = 0;
    int* value = nullptr;

    Counted() = default;
    explicit Counted(int v) : value(new int(v)) { ++alive; }
    // A copy of an empty instance is empty and uncounted; otherwise the copy gets an int of its
    // own, so both can be deleted separately.
    Counted(const Counted& other) : value(other.value != nullptr ? new int(*other.value) : nullptr)
    {
        alive += value != nullptr ? 1 : 0;
    }
    Counted& operator=(const Counted& other)
    {
        if (this != &other)
        {
            // After the swap the local copy holds the old int and frees it at the end of the
            // block, lowering alive for it. Replacing one owned value by another therefore adds
            // one and subtracts one.
            Counted copy(other);
            std::swap(value, copy.value);
        }
        return *this;
    }
    ~Counted()
    {
        // An empty instance was not counted when made, so subtracting for it would push the total
        // below the number of live ints.
        alive -= value != nullptr ? 1 : 0;
        delete value;
    }
    friend bool operator==(const Counted& a, const Counted& b)
    {
        // Two empty instances compare unequal, as null strings do.
        return a.value != nullptr && b.value != nullptr && *a.value == *b.value;
    }
};

// An object an owning container deletes; the registry shows each is deleted exactly once.
struct Tracked
{
    // Holds the address of each object from its constructor to its destructor, whichever container
    // owns it.
    static inline std::multiset<const Tracked*> live;
    static inline int deletions = 0;
    Tracked() { live.insert(this); }
    virtual ~Tracked()
    {
        // A second destructor run for one object would find a count of 0, because the first run
        // erased the entry.
        EXPECT_EQ(live.count(this), 1u) << "deleted twice or never made";
        live.erase(this);
        ++deletions;
    }
};

// Resets the shared counters before a test and looks for survivors after it. TearDown runs once
// the test body has returned, so containers local to the body have already been destroyed.
class OwnedContainers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is static and outlives a test; without the reset, objects leaked by one
        // test would fail the next one as well.
        Tracked::live.clear();
        Tracked::deletions = 0;
    }
    void TearDown() override { EXPECT_TRUE(Tracked::live.empty()) << "leaked objects"; }
};

} // namespace

// The expected capacities follow n * 3 / 2 + 1 in integer arithmetic, where n is the element count
// that no longer fits, not the old capacity. Going from 16 to 17 elements gives 25 + 1 = 26,
// whereas the old capacity would give 25. Without initial storage the first element gives 1 + 1 =
// 2.
TEST(ArrayGrowth, CapacityGrowsByThreeHalvesPlusOne)
{
    // element count -> capacity, for an array built with 16 and one built without storage
    const std::vector<std::pair<int, int64_t>> from16 = {{16, 16}, {17, 26}, {26, 26}, {27, 41}, {41, 41}, {42, 64}};
    const std::vector<std::pair<int, int64_t>> from0 = {{1, 2}, {2, 2}, {3, 5}, {6, 10}, {11, 17}};
    for (const auto& [initial, steps] : {std::make_pair(16, from16), std::make_pair(0, from0)})
    {
        // The argument reserves capacity without creating elements, so the first add lands at
        // index 0.
        Array<int> a(initial);
        EXPECT_EQ(a.capacity(), initial);
        int n = 0;
        for (const auto& [count, capacity] : steps)
        {
            // The count carries over between steps. Neighbouring rows such as 26 and 27 stand just
            // before and just after one growth.
            while (n < count)
                a.add(n++);
            EXPECT_EQ(a.capacity(), capacity) << "built with " << initial << ", " << count << " elements";
        }
        // Growing moves the elements to larger storage, so their values and order are checked
        // after the last step.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(a[i], i);
    }
}

TEST(ArrayGrowth, ClearFreesTheStorageButRemovalsKeepIt)
{
    Array<int> a;
    for (int i = 0; i < 20; ++i)
        a.add(i);
    a.removeFrom(5);
    // The seventeenth element outgrew the initial 16 and gave 17 * 3 / 2 + 1 = 26; dropping to 5
    // elements leaves that untouched.
    EXPECT_EQ(a.capacity(), 26);
    a.removeRange(0, 2, false);
    EXPECT_EQ(a.capacity(), 26);
    EXPECT_EQ(a.size(), 3);
    a.clear();
    // Unlike the removals above, clear gives the storage back. The next add then starts from zero
    // and gets capacity 2, not the default 16.
    EXPECT_EQ(a.capacity(), 0);
    a.add(1);
    EXPECT_EQ(a.capacity(), 2);
}

TEST(ArrayOperations, RemovalsMovesAndSearches)
{
    using Strings = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::vector<const char*> initial;
        std::function<bool(Array<String>&)> op;
        Strings expected;
        // What op returns. Rows whose operation has no result of interest return true themselves,
        // so one loop can check each row.
        bool result;
    };
    // The lambdas below capture this by reference, so it has to outlive the table.
    const String a("a");
    // Some rows alias the array under test. In removeAllOccurrences(x[0]) the argument is the
    // first element to go, yet the later "a" must still match. addAll(x) and insertAll(1, x) must
    // read the contents as they were before the call. Note also that addAll returns false for an
    // empty source here, while the owning array and the set return true.
    const Case cases[] = {
        {"removeLastOccurrence", {"a", "b", "a"}, [&](auto& x) { return x.removeLastOccurrence(a); }, {"a", "b"}, true},
        {"removeLastOccurrence single", {"a"}, [&](auto& x) { return x.removeLastOccurrence(a); }, {}, true},
        {"removeLastOccurrence absent", {"b"}, [&](auto& x) { return x.removeLastOccurrence(a); }, {"b"}, false},
        {"removeFirstOccurrence",
         {"b", "a", "a"},
         [&](auto& x) { return x.removeFirstOccurrence(a); },
         {"b", "a"},
         true},
        {"removeAllOccurrences", {"a", "b", "a", "a"}, [&](auto& x) { return x.removeAllOccurrences(a); }, {"b"}, true},
        {"removeAllOccurrences absent", {"b"}, [&](auto& x) { return x.removeAllOccurrences(a); }, {"b"}, false},
        {"removeAllOccurrences of an element",
         {"a", "b", "a"},
         [](auto& x) { return x.removeAllOccurrences(x[0]); },
         {"b"},
         true},
        {"removeRange exclusive",
         {"a", "b", "c", "d", "e"},
         [](auto& x)
         {
             // The end index is excluded, so positions 1 and 2 go and "d" stays.
             x.removeRange(1, 3, false);
             return true;
         },
         {"a", "d", "e"},
         true},
        {"removeRange inclusive",
         {"a", "b", "c", "d", "e"},
         [](auto& x)
         {
             // The end index is included, so positions 1, 2 and 3 go.
             x.removeRange(1, 3, true);
             return true;
         },
         {"a", "e"},
         true},
        {"move up",
         {"a", "b", "c", "d"},
         [](auto& x)
         {
             // The second argument is the index the element has afterwards: "a" ends at 2, and "b"
             // and "c" each shift down by one.
             x.move(0, 2);
             return true;
         },
         {"b", "c", "a", "d"},
         true},
        {"move down",
         {"a", "b", "c", "d"},
         [](auto& x)
         {
             // Moving down shifts the elements between to the right: "d" ends at 1 and "b" and "c"
             // follow it.
             x.move(3, 1);
             return true;
         },
         {"a", "d", "b", "c"},
         true},
        {"swap",
         {"a", "b", "c"},
         [](auto& x)
         {
             x.swap(0, 2);
             return true;
         },
         {"c", "b", "a"},
         true},
        {"removeAll",
         {"a", "b", "c", "a"},
         [](auto& x)
         {
             // Each occurrence goes, not one per listed value, so both copies of "a" disappear.
             x.removeAll(strings({"a", "c"}));
             return true;
         },
         {"b"},
         true},
        {"removeAll of itself",
         {"a", "b"},
         [](auto& x)
         {
             // The list of values to remove shrinks with the array if it is read in place, which
             // could leave elements behind.
             x.removeAll(x);
             return true;
         },
         {},
         true},
        {"retainAll",
         {"a", "b", "c", "b"},
         [](auto& x)
         {
             // Retaining tests membership, so one "b" in the argument keeps both in the array.
             x.retainAll(strings({"b"}));
             return true;
         },
         {"b", "b"},
         true},
        {"retainAll empty",
         {"a", "b"},
         [](auto& x)
         {
             x.retainAll(strings({}));
             return true;
         },
         {},
         true},
        {"addAll empty", {"a"}, [](auto& x) { return x.addAll(strings({})); }, {"a"}, false},
        {"addAll itself", {"a", "b"}, [](auto& x) { return x.addAll(x); }, {"a", "b", "a", "b"}, true},
        {"insertAll",
         {"a", "d"},
         [](auto& x) {
             return x.insertAll(1, strings({"b", "c"}));
         },
         {"a", "b", "c", "d"},
         true},
        {"insertAll itself", {"a", "b"}, [](auto& x) { return x.insertAll(1, x); }, {"a", "a", "b", "b"}, true},
        {"add own element while growing",
         {"a"},
         [](auto& x)
         {
             // The argument refers into the array's own storage, which add replaces when it grows.
             // Going from 1 to 41 elements passes the limits 16 and 26, so that happens twice, and
             // the value must be taken before the old storage goes.
             for (int i = 0; i < 40; ++i)
                 x.add(x[0]);
             // Cuts the 41 equal elements down to two to keep the expected list short.
             x.removeFrom(2);
             return true;
         },
         {"a", "a"},
         true},
        {"insert past the size appends", {"a"}, [](auto& x) { return x.insert(9, String("b")); }, {"a", "b"}, true},
        {"addIfAbsent present", {"a"}, [&](auto& x) { return x.addIfAbsent(a); }, {"a"}, false},
        {"removeFirst", {"a", "b"}, [](auto& x) { return x.removeFirst().equals(String("a")); }, {"b"}, true},
        {"removeLast", {"a", "b"}, [](auto& x) { return x.removeLast().equals(String("b")); }, {"a"}, true},
        {"removeLast empty", {}, [](auto& x) { return x.removeLast().isNull(); }, {}, true},
        {"resetElements",
         {"a", "b"},
         [](auto& x)
         {
             // Empties the elements in place; the size stays 2, unlike after clear.
             x.resetElements();
             return x.size() == 2;
         },
         {"<null>", "<null>"},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Array<String> x = strings(c.initial);
        EXPECT_EQ(c.op(x), c.result);
        EXPECT_EQ(contents(x), c.expected);
    }
}

// Equality needs the same length as well as equal elements in order, so an array that is a prefix
// of another differs from it.
TEST(ArrayOperations, EqualityAndCount)
{
    EXPECT_TRUE(strings({}).equals(strings({})));
    EXPECT_FALSE(strings({"a"}).equals(strings({"a", "b"})));
    EXPECT_TRUE(strings({"a", "b"}).equals(strings({"a", "b"})));
    EXPECT_EQ(strings({"a", "b", "a"}).count(String("a")), 2);
    EXPECT_EQ(strings({"a"}).count(String("z")), 0);
    Array<String> withNull;
    withNull.add(String());
    EXPECT_EQ(withNull.indexOf(String()), -1); // a null string equals nothing
}

namespace
{
// Supplies the order for sort. The direction is not set here but by the flag given to sort, so one
// comparator serves both.
struct ByText : Pyrane::AbstractComparator<String>
{
    int compare(const String& a, const String& b) const override { return a.compare(b); }
    bool equals(const String& a, const String& b) const override { return a.equals(b); }
};
} // namespace

TEST(ArrayOperations, SortAscendingAndDescending)
{
    const ByText byText;
    using Strings = std::vector<std::string>;
    struct Case
    {
        std::vector<const char*> initial;
        bool ascending;
        Strings expected;
    };
    // Covers equal elements, which must both survive, as well as the one-element and empty arrays,
    // where there is nothing to exchange.
    const Case cases[] = {
        {{"b", "a", "c"}, true, {"a", "b", "c"}},
        {{"b", "a", "c"}, false, {"c", "b", "a"}},
        {{"d", "a", "c", "a", "b", "e"}, true, {"a", "a", "b", "c", "d", "e"}},
        {{"x"}, true, {"x"}},
        {{}, true, {}},
    };
    for (const auto& [initial, ascending, expected] : cases)
    {
        Array<String> x = strings(initial);
        x.sort(byText, ascending);
        EXPECT_EQ(contents(x), expected);
    }
}

// Chains operations that copy, shift, overwrite and drop elements, then compares the number of
// live ints with the number of non-empty elements. A missed destructor leaves alive too high, a
// doubled one too low.
TEST(ArrayOwnership, EveryValueCopyIsDestroyedOnce)
{
    {
        Array<Counted> a(0);
        for (int i = 0; i < 30; ++i)
            a.add(Counted(i));
        // The argument is an element that the insertion itself shifts to another position.
        a.insert(3, a[10]);
        a.remove(0);
        a.removeRange(2, 6, true);
        a.move(1, 20);
        a.swap(0, 5);
        // The earlier steps leave 25 elements, among them one 7, so 24 remain.
        a.removeAllOccurrences(Counted(7));
        a.retainAll(Array<Counted>(a)); // keeps everything, copies each candidate
        Array<Counted> b(a);
        b.insertAll(4, a);
        a = b;
        a.removeFrom(10);
        a.resetElements();
        a.addAll(b);
        // The array was cut to 10 elements, which were then reset and own nothing, and b added 48
        // more. That gives 58 - 10 + 48 = 96 live ints.
        EXPECT_EQ(Counted::alive, a.size() - 10 + b.size());
        b.clear();
        EXPECT_EQ(Counted::alive, a.size() - 10);
    }
    EXPECT_EQ(Counted::alive, 0);
}

// Each stored copy of a string shares its character data and holds one reference, so the count
// shows whether an edit lost or leaked one.
TEST(ArrayOwnership, SharedStringsKeepExactCounts)
{
    const String s("x");
    {
        Array<String> a;
        for (int i = 0; i < 40; ++i)
            a.add(s);
        // One reference for s itself and one for each of the 40 elements.
        EXPECT_EQ(s.getCharPointer()->getReferenceCount(), 41);
        a.removeRange(0, 10, false);
        a.remove(0);
        a.removeFirstOccurrence(s);
        // Ten, one and one elements have gone: 41 - 12 = 29.
        EXPECT_EQ(s.getCharPointer()->getReferenceCount(), 29);
        // 28 elements are left, so 27 is the last valid index. Moving and swapping rearrange
        // references without changing their number.
        a.move(0, 27);
        a.swap(1, 2);
        EXPECT_EQ(s.getCharPointer()->getReferenceCount(), 29);
    }
    EXPECT_EQ(s.getCharPointer()->getReferenceCount(), 1);
}

// With the third argument true, the shift stops at a null between the two positions instead of
// running to the source. In the first row &c goes to 0, &a moves into the null at 1, &b stays put
// and the vacated position 3 becomes null.
TEST(PointersArrayMove, ClosingTheGapUsesTheNearestNull)
{
    // Locals can be stored because this container does not delete what it drops.
    int a = 0, b = 0, c = 0;
    struct Case
    {
        std::vector<int*> initial;
        int from;
        int to;
        std::vector<int*> expected;
    };
    const Case cases[] = {
        {{&a, nullptr, &b, &c}, 3, 0, {&c, &a, &b, nullptr}},
        {{&a, &b, nullptr, &c}, 0, 3, {nullptr, &b, &c, &a}},
        {{&a, &b, &c}, 0, 2, {&b, &c, &a}}, // no null: the plain move
    };
    for (const auto& cs : cases)
    {
        PointersArray<int> p;
        for (int* x : cs.initial)
            p.add(x);
        p.move(cs.from, cs.to, true);
        EXPECT_EQ(std::vector<int*>(p.begin(), p.end()), cs.expected);
    }
}

// A removed element's bitwise image must not come back as a live element when a resize makes
// that position live again.
TEST(PointersArrayResize, ExposesOnlyNullPositions)
{
    int a = 0, b = 0, c = 0;
    PointersArray<int> p;
    p.add(&a);
    p.add(&b);
    p.add(&c);
    // Leaves {&b, &c}, with the storage behind them still able to hold an old copy of &c at
    // position 2.
    p.remove(0);
    p.resize(4);
    EXPECT_EQ(std::vector<int*>(p.begin(), p.end()), (std::vector<int*>{&b, &c, nullptr, nullptr}));
    // Shrinking drops &c, and growing again must show null there, not the dropped pointer.
    p.resize(1);
    p.resize(3);
    EXPECT_EQ(std::vector<int*>(p.begin(), p.end()), (std::vector<int*>{&b, nullptr, nullptr}));
    // Here the constructor argument is a size with null elements, unlike Array, where it only
    // reserves capacity.
    EXPECT_EQ(PointersArray<int>(3).size(), 3);
    EXPECT_EQ(PointersArray<int>(3)[2], nullptr);
}

// Each row starts with four owned objects. The raw pointers passed beside the container let a row
// name an object; they dangle once the container has deleted it.
TEST_F(OwnedContainers, ArrayDeletesWhatItDrops)
{
    struct Case
    {
        const char* name;
        std::function<void(OwnedPointersArray<Tracked>&, Tracked* const*)> op;
        // Counts positions, including null ones: resetElements deletes four objects but keeps size
        // 4.
        int size;
        int deleted;
    };
    // Storing the pointer already held must delete nothing, or the slot would be left dangling.
    // remove returns null because the object it took out no longer exists.
    const Case cases[] = {
        {"removeFrom", [](auto& o, auto) { o.removeFrom(1); }, 1, 3},
        {"resize", [](auto& o, auto) { o.resize(2); }, 2, 2},
        {"remove", [](auto& o, auto) { EXPECT_EQ(o.remove(0), nullptr); }, 3, 1},
        {"set same pointer", [](auto& o, auto t) { EXPECT_FALSE(o.set(1, t[1])); }, 4, 0},
        {"set new pointer", [](auto& o, auto) { EXPECT_TRUE(o.set(1, new Tracked)); }, 4, 1},
        {"retainAll empty", [](auto& o, auto) { o.retainAll(Array<Tracked*>()); }, 0, 4},
        {"retainAll",
         [](auto& o, auto t)
         {
             // A plain array of pointers does not own them, so its end deletes nothing and t[2]
             // survives.
             Array<Tracked*> keep;
             keep.add(t[2]);
             o.retainAll(keep);
         },
         1, 3},
        {"removeAll",
         [](auto& o, auto t)
         {
             Array<Tracked*> drop;
             drop.add(t[0]);
             drop.add(t[3]);
             o.removeAll(drop);
         },
         2, 2},
        {"removeRange", [](auto& o, auto) { o.removeRange(1, 2, true); }, 2, 2},
        {"removeFirstOccurrence", [](auto& o, auto t) { o.removeFirstOccurrence(t[2]); }, 3, 1},
        {"clear", [](auto& o, auto) { o.clear(); }, 0, 4},
        {"resetElements", [](auto& o, auto) { o.resetElements(); }, 4, 4},
        {"addAll empty", [](auto& o, auto) { EXPECT_TRUE(o.addAll(Array<Tracked*>())); }, 4, 0},
        {"removeFirst and removeLast",
         [](auto& o, auto)
         {
             o.removeFirst();
             o.removeLast();
         },
         2, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous row's container added to the count when it was destroyed.
        Tracked::deletions = 0;
        {
            OwnedPointersArray<Tracked> owned;
            Tracked* made[4];
            for (auto*& t : made)
                owned.add(t = new Tracked);
            c.op(owned, made);
            EXPECT_EQ(owned.size(), c.size);
            // Read before the scope closes, so deletions by the container's destructor are not
            // included.
            EXPECT_EQ(Tracked::deletions, c.deleted);
        }
        EXPECT_TRUE(Tracked::live.empty());
    }
}

// The double delete a stale image would cause: remove, then grow over the old last position.
TEST_F(OwnedContainers, GrowthAfterRemovalDeletesEachObjectOnce)
{
    {
        OwnedPointersArray<Tracked> owned;
        for (int i = 0; i < 3; ++i)
            owned.add(new Tracked);
        // Deletes the first object and shifts the other two down, so position 2 may still hold a
        // copy of the third pointer until resize exposes it as null.
        owned.remove(0);
        owned.resize(3);
        EXPECT_EQ(owned[2], nullptr);
        // Deletes the second object. Of the three made, one is still owned, at position 0, and the
        // destructor deletes it.
        owned.removeRange(0, 1, false);
        owned.resize(4);
        EXPECT_EQ(owned[1], nullptr);
        EXPECT_EQ(owned[3], nullptr);
    }
    EXPECT_EQ(Tracked::deletions, 3);
}

// Starting from five objects, remove(0), removeFrom(3) and the replacing set delete one each.
// Three remain for the destructor, which makes six of the six created.
TEST_F(OwnedContainers, SetDeletesWhatItDrops)
{
    {
        OwnedPointersSet<Tracked> owned;
        Tracked* made[5];
        for (auto*& t : made)
            EXPECT_TRUE(owned.add(t = new Tracked));
        EXPECT_FALSE(owned.add(made[0])); // refused: held already
        EXPECT_FALSE(owned.set(1, made[1]));
        owned.remove(0);
        EXPECT_EQ(Tracked::deletions, 1);
        owned.removeFrom(3);
        EXPECT_EQ(Tracked::deletions, 2);
        EXPECT_TRUE(owned.set(0, new Tracked));
        EXPECT_EQ(Tracked::deletions, 3);
        EXPECT_EQ(owned.size(), 3);
    }
    EXPECT_EQ(Tracked::deletions, 6);
}

// A set refuses a value it already holds by returning false, whichever call brings it and whatever
// the index.
TEST(SetOperations, RefusesPresentElements)
{
    Set<String> s;
    EXPECT_TRUE(s.add(String("a")));
    EXPECT_TRUE(s.add(String("b")));
    EXPECT_FALSE(s.add(String("a")));
    EXPECT_FALSE(s.insert(0, String("b")));
    EXPECT_FALSE(s.insertFirst(String("a")));
    EXPECT_FALSE(s.set(0, String("a"))); // equal to the element at that index
    EXPECT_FALSE(s.set(0, String("b")));
    EXPECT_TRUE(s.set(0, String("c")));
    EXPECT_FALSE(s.addIfAbsent(String("b")));
    EXPECT_EQ(contents(s), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(s.add(String()));
    EXPECT_TRUE(s.add(String())); // null strings equal nothing, so any number are accepted
    EXPECT_EQ(s.size(), 4);
    EXPECT_TRUE(Set<String>().addAll(Set<String>()));
}

// The insert position advances for each source element, even a refused one, and the result is true
// when none was refused. In the last row the four refused "b" use up positions 0 to 3, so "c" aims
// at 4 with a size of 2 and is appended, and "d" follows.
TEST(SetOperations, InsertAllAdvancesPastRefusedElementsAndAppendsBeyondTheSize)
{
    struct Case
    {
        std::vector<const char*> initial;
        int index;
        std::vector<const char*> inserted;
        std::vector<std::string> expected;
        bool result;
    };
    const Case cases[] = {
        {{"a", "b"}, 1, {"x", "y"}, {"a", "x", "y", "b"}, true},
        {{"a", "b"}, 1, {"a", "x"}, {"a", "b", "x"}, false}, // x goes to position 2
        {{"a"}, 1, {"a", "a", "a", "x"}, {"a", "x"}, false}, // position 4 is past the size: appended
        {{"a", "b"}, 0, {"b", "b", "b", "b", "c", "d"}, {"a", "b", "c", "d"}, false},
    };
    for (const auto& c : cases)
    {
        Set<String> s;
        for (const char* item : c.initial)
            s.add(String(item));
        Array<String> raw = strings(c.inserted); // may hold duplicates
        EXPECT_EQ(s.insertAll(c.index, raw), c.result);
        EXPECT_EQ(contents(s), c.expected);
    }
    Set<String> s;
    // The first "a" goes in and the second is refused, so false does not mean that nothing was
    // added.
    EXPECT_FALSE(s.addAll(strings({"a", "a"})));
    EXPECT_EQ(s.size(), 1);
}

// Assigning from an array nested in the target's own first element works only if its contents are
// secured before the old elements are destroyed.
TEST(ArrayOwnership, AssignmentFromAnArrayHeldInsideAnElement)
{
    Pyrane::Variant inner(Pyrane::Variant::TypeArray);
    inner.asArray().add(Pyrane::Variant("kept"));
    Array<Pyrane::Variant> outer;
    outer.add(inner);
    outer.add(Pyrane::Variant(2));
    outer = outer[0].asArray(); // the source dies with the old elements
    ASSERT_EQ(outer.size(), 1);
    EXPECT_EQ(outer[0].getString().toStdString(), "kept");
    EXPECT_EQ(outer.capacity(), 16); // assignment never shrinks the storage
}
