#pragma once

#include "core/HashMap.h"
#include "core/String.h"

namespace Pyrane
{

// Maps the processor's global parameter indices and metadata keys to one block's local ones
// and back. A product subclass per block type fills it in its constructor; afterwards it is
// only read, from any thread, and takes no lock.
class ParameterBinder
{
public:
    ParameterBinder() = default;
    virtual ~ParameterBinder() = default;

    // The bound index or key, or the fallback when unbound.
    virtual int getLocalIndex(int global, int fallback) const;
    // -1 when unbound.
    virtual int getLocalIndex(int global) const { return getLocalIndex(global, -1); }
    virtual int getGlobalIndex(int local, int fallback) const;
    virtual int getGlobalIndex(int local) const { return getGlobalIndex(local, -1); }
    virtual bool hasGlobalIndex(int global) const { return globalToLocal.findEntry(global) != nullptr; }
    virtual bool hasLocalIndex(int local) const { return localToGlobal.findEntry(local) != nullptr; }
    virtual const String getLocalKey(const String& global, const String& fallback) const;
    // A null string when unbound.
    virtual const String getLocalKey(const String& global) const { return getLocalKey(global, String()); }
    virtual const String getGlobalKey(const String& local, const String& fallback) const;
    virtual const String getGlobalKey(const String& local) const { return getGlobalKey(local, String()); }
    virtual bool hasGlobalKey(const String& global) const { return globalKeyToLocal.findEntry(global) != nullptr; }
    virtual bool hasLocalKey(const String& local) const { return localKeyToGlobal.findEntry(local) != nullptr; }

    // Both directions; an existing entry of either key is overwritten, so binding one global
    // index twice leaves the first local index still pointing back at it.
    virtual void bind(int global, int local);
    // Removes global from the forward table and local from the reverse one; whether local was
    // bound.
    virtual bool unbind(int global, int local);
    virtual int getNumBindings() const { return globalToLocal.size(); }
    virtual void bindMetadata(const String& global, const String& local);
    virtual bool unbindMetadata(const String& global, const String& local);
    virtual int getNumMetadataBindings() const { return globalKeyToLocal.size(); }

private:
    HashMap<int, int> globalToLocal{16, 0.75f};
    HashMap<int, int> localToGlobal{16, 0.75f};
    HashMap<String, String> globalKeyToLocal{16, 0.75f};
    HashMap<String, String> localKeyToGlobal{16, 0.75f};
};

} // namespace Pyrane
