#pragma once

namespace Pyrane
{

// Ordering and equality of elements for sorting and searching; concrete comparators are
// usually also a Singleton.
template <typename T> class AbstractComparator
{
public:
    virtual ~AbstractComparator() = default;
    virtual int compare(const T& a, const T& b) const = 0;
    virtual bool equals(const T& a, const T& b) const = 0;
};

} // namespace Pyrane
