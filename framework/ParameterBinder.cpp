/*
 * Holds links between global and local numbering as two pairs of hash tables, one for indices and
 * one for metadata keys. A lookup reads the single table for its direction and hands back the
 * caller's fallback on a miss. Binding and unbinding update both tables of a pair.
 */
#include "framework/ParameterBinder.h"

namespace Pyrane
{

namespace
{
template <typename K, typename V> V lookUp(const HashMap<K, V>& table, const K& key, const V& fallback)
{
    const auto* entry = table.findEntry(key);
    return entry != nullptr ? entry->value : fallback;
}
} // namespace

int ParameterBinder::getLocalIndex(int global, int fallback) const
{
    return lookUp(globalToLocal, global, fallback);
}

int ParameterBinder::getGlobalIndex(int local, int fallback) const
{
    return lookUp(localToGlobal, local, fallback);
}

const String ParameterBinder::getLocalKey(const String& global, const String& fallback) const
{
    return lookUp(globalKeyToLocal, global, fallback);
}

const String ParameterBinder::getGlobalKey(const String& local, const String& fallback) const
{
    return lookUp(localKeyToGlobal, local, fallback);
}

void ParameterBinder::bind(int global, int local)
{
    globalToLocal.put(global, local);
    localToGlobal.put(local, global);
}

// The two removals are independent, so pass the pair that was bound. After bind(3, 0), unbind(3,
// 1) drops 3 from the forward table, leaves 0 pointing back at 3 and returns false.
bool ParameterBinder::unbind(int global, int local)
{
    globalToLocal.remove(global);
    return localToGlobal.remove(local);
}

void ParameterBinder::bindMetadata(const String& global, const String& local)
{
    globalKeyToLocal.put(global, local);
    localKeyToGlobal.put(local, global);
}

bool ParameterBinder::unbindMetadata(const String& global, const String& local)
{
    globalKeyToLocal.remove(global);
    return localKeyToGlobal.remove(local);
}

} // namespace Pyrane
