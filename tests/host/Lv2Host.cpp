/*
 * Runs one LV2 plug-in offline through lilv, without an audio device or a second thread.
 * Construction loads the bundle, offers the host's features, creates the instance, connects its
 * control and atom ports and collects its patch parameters. Parameter changes are queued and
 * travel as patch:Set messages at the start of the next block; values the plug-in reports come
 * back the same way and are kept by label and by name. Each block writes events, runs the plug-in,
 * reads its events and then does the scheduled work, in that order. Saving and restoring state
 * goes through lilv with the same features and URID mapping.
 */
#include "tests/host/Lv2Host.h"

#include "tests/host/ResidentRuntimes.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace
{
using NodePtr = std::unique_ptr<LilvNode, decltype(&lilv_node_free)>;

// Room for a few hundred events per block on top of what the plug-in asks for.
constexpr uint32_t atomHeadroom = 16384;

// Being marked as never returning, it can end a branch after a null check, and the code below may
// rely on the pointer.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("LV2 host: " + what);
}

// An atom buffer, 64-bit aligned as LV2 atoms require.
struct AtomBuffer
{
    // Once a port is connected the plug-in holds the address of these words, so the vector must
    // not be resized after that.
    std::vector<uint64_t> words;
    uint32_t capacity() const { return static_cast<uint32_t>(words.size() * sizeof(uint64_t)); }
    void* data() { return words.data(); }
};
} // namespace

// Its own address is handed out as the handle of the map, unmap and schedule callbacks, so an Impl
// must stay where it was built; Lv2Host therefore keeps it behind a pointer. Members are destroyed
// in reverse order of declaration, which makes their order part of the design.
struct Lv2Host::Impl
{
    // Recorded for each port index, so that the state callbacks can tell control inputs, which
    // they may read and write, from other ports.
    enum class Kind
    {
        audioIn,
        audioOut,
        controlIn,
        controlOut,
        atomIn,
        atomOut
    };

    // Declared first and so freed last: the plug-in description and its ports belong to this world
    // and must not outlive it.
    std::unique_ptr<LilvWorld, decltype(&lilv_world_free)> worldOwner{lilv_world_new(), &lilv_world_free};
    LilvWorld* world = worldOwner.get();
    // Borrowed from the world, never freed here.
    const LilvPlugin* plugin = nullptr;

    std::unordered_map<std::string, LV2_URID> uridByUri;
    std::vector<std::string> uriByUrid; // URID n is uriByUrid[n - 1]
    LV2_URID_Map map{this, &Impl::mapUri};
    LV2_URID_Unmap unmap{this, &Impl::unmapUrid};

    uint32_t maxBlock;
    // The options array stores the addresses of this field and the two below, not their values, so
    // they have to live as long as the instance.
    int32_t minBlockOption = 1;
    int32_t maxBlockOption;
    float sampleRateOption;
    std::vector<LV2_Options_Option> options;
    // Work the plug-in schedules is done on the calling thread after its run, and the responses
    // are delivered before the next one: an offline host's worker.
    LV2_Worker_Schedule schedule{this, &Impl::scheduleWork};
    // Stays null until the instance exists, and after that if the plug-in offers no worker
    // interface. Work scheduled while it is null is refused.
    const LV2_Worker_Interface* worker = nullptr;
    // Both lists own copies of the data, because the caller's memory need not stay valid after the
    // callback returns.
    std::vector<std::vector<uint8_t>> workRequests, workResponses;
    std::vector<LV2_Feature> featureStorage;
    // Points into featureStorage and ends with a null entry, as LV2 expects. Adding to
    // featureStorage later could move its entries and leave these pointers dangling.
    std::vector<const LV2_Feature*> features;

    std::vector<Kind> portKinds;
    // One slot for each port, whatever its kind, so a port index is also the index here. The
    // plug-in is connected to the slots themselves, so the vector keeps its size after
    // connectPorts.
    std::vector<float> controlValues;
    std::vector<uint32_t> audioInPorts, audioOutPorts;
    // UINT32_MAX means that the plug-in has no such port.
    uint32_t atomInPort = UINT32_MAX, atomOutPort = UINT32_MAX;
    AtomBuffer atomIn, atomOut;
    LV2_Atom_Forge forge;

    // Keyed by label. When two parameters share a label, the one found last takes the entry; the
    // maps by name keep them apart.
    std::map<std::string, LV2_URID> parameterUrids;
    std::map<LV2_URID, std::string> parameterLabels;
    // The parameter's own name in its URI (after the plug-in URI and ":"), which is unique where
    // labels need not be.
    std::map<std::string, LV2_URID> parameterUridsByName;
    std::map<LV2_URID, std::string> parameterNames;
    std::map<std::string, float> reportedByName;
    // Changes wait here in call order until the next block. Two changes to one parameter are both
    // sent, the later one last.
    std::vector<std::pair<LV2_URID, float>> pendingSets;
    std::map<std::string, float> reported;

    // Last, so that the instance goes before everything it was given.
    std::unique_ptr<LilvInstance, decltype(&lilv_instance_free)> instanceOwner{nullptr, &lilv_instance_free};
    LilvInstance* instance = nullptr;
    // Set by the first run, and tells the destructor whether there is an activation to undo.
    bool active = false;
    long workDone = 0;

    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<Impl*>(handle);
        // IDs count up from 1 because LV2 reserves 0 for "no URID". The first URI gets 1, the
        // second 2, and a URI seen before keeps its number since try_emplace leaves an existing
        // entry alone.
        const auto [it, inserted] = self.uridByUri.try_emplace(uri, static_cast<LV2_URID>(self.uriByUrid.size() + 1));
        if (inserted)
            self.uriByUrid.push_back(uri);
        return it->second;
    }

    static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<Impl*>(handle);
        // The lower bound also keeps urid - 1 from wrapping round when 0 is passed.
        return urid >= 1 && urid <= self.uriByUrid.size() ? self.uriByUrid[urid - 1].c_str() : nullptr;
    }

    LV2_URID urid(const char* uri) { return mapUri(this, uri); }

    static std::vector<uint8_t> bytes(uint32_t size, const void* data)
    {
        std::vector<uint8_t> copy(size);
        // Empty work is allowed and may come with a null pointer, which memcpy must not be given.
        if (size > 0)
            std::memcpy(copy.data(), data, size);
        return copy;
    }

    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        auto& self = *static_cast<Impl*>(handle);
        // The worker interface is fetched only after instantiation, so a request made while the
        // instance is being created gets this error too.
        if (self.worker == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        self.workRequests.push_back(bytes(size, data));
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
    {
        static_cast<Impl*>(handle)->workResponses.push_back(bytes(size, data));
        return LV2_WORKER_SUCCESS;
    }

    // The scheduled work, then its responses, then the end of the cycle.
    void doScheduledWork()
    {
        if (worker == nullptr)
            return;
        LV2_Handle handle = lilv_instance_get_handle(instance);
        // Work may schedule more work; each request is taken off the list before it runs.
        while (!workRequests.empty())
        {
            // Moved out before the call, since work() may schedule again and so grow the list,
            // which would invalidate a reference into it.
            const std::vector<uint8_t> request = std::move(workRequests.front());
            workRequests.erase(workRequests.begin());
            worker->work(handle, &Impl::respond, this, static_cast<uint32_t>(request.size()), request.data());
            ++workDone;
        }
        // Delivered once all requests are done. Work scheduled from here or from end_run stays on
        // the list until the next block.
        for (const auto& response : workResponses)
            if (worker->work_response != nullptr)
                worker->work_response(handle, static_cast<uint32_t>(response.size()), response.data());
        workResponses.clear();
        // Called after each block, even if nothing was scheduled or answered.
        if (worker->end_run != nullptr)
            worker->end_run(handle);
    }

    NodePtr node(const char* uri) { return NodePtr(lilv_new_uri(world, uri), &lilv_node_free); }

    // The steps depend on each other: the features need the URID map, the instance needs plug-in
    // and features, and ports can be connected only to an existing instance. If a step throws, the
    // destructor body does not run, but the members already built still release what they own.
    Impl(const std::filesystem::path& bundle, const std::string& pluginUri, double sampleRate, uint32_t maxBlockLength)
        : maxBlock(maxBlockLength), maxBlockOption(static_cast<int32_t>(maxBlockLength)),
          sampleRateOption(static_cast<float>(sampleRate))
    {
        if (world == nullptr)
            fail("cannot create a lilv world");
        if (maxBlockLength == 0)
            fail("the maximum block length must be positive");
        loadPlugin(bundle, pluginUri);
        buildFeatures();
        lv2_atom_forge_init(&forge, &map);
        instanceOwner.reset(lilv_plugin_instantiate(plugin, sampleRate, features.data()));
        instance = instanceOwner.get();
        if (instance == nullptr)
            fail("cannot instantiate " + pluginUri + " at " + std::to_string(sampleRate) + " Hz");
        worker =
            static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        connectPorts();
        findParameters();
    }

    ~Impl()
    {
        // LV2 allows deactivation only after activation. It has to happen here, before the members
        // go and instanceOwner frees the instance.
        if (active)
            lilv_instance_deactivate(instance);
    }

    // Loads the LV2 specifications and this one bundle, so the plug-in is looked up there and not
    // among those installed on the system.
    void loadPlugin(const std::filesystem::path& bundle, const std::string& pluginUri)
    {
        if (!std::filesystem::is_directory(bundle))
            fail("no bundle at " + bundle.string());
        keepSystemRuntimesResident();
        // A bundle URI names a directory and must end with a slash.
        const std::string folder = std::filesystem::absolute(bundle).string() + "/";
        NodePtr bundleUri(lilv_new_file_uri(world, nullptr, folder.c_str()), &lilv_node_free);
        lilv_world_load_specifications(world);
        lilv_world_load_bundle(world, bundleUri.get());
        const NodePtr uri = node(pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri.get());
        if (plugin == nullptr)
            fail("bundle " + bundle.string() + " holds no plug-in " + pluginUri);
    }

    void buildFeatures()
    {
        // LV2 options carry their type as a URID, so each value below is announced with its size,
        // its type and the address it is read from.
        const LV2_URID intType = urid(LV2_ATOM__Int);
        // The nominal block length shares the field of the maximum. The entry with key 0 and no
        // value ends the array, which has no separate count.
        options = {
            {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlockOption},
            {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlockOption},
            {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
             &maxBlockOption},
            {LV2_OPTIONS_INSTANCE, 0, urid(LV2_PARAMETERS__sampleRate), sizeof(float), urid(LV2_ATOM__Float),
             &sampleRateOption},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        // The bounded block length feature has no data: its presence alone promises that no block
        // exceeds the maximum, and Lv2Host::run keeps that promise.
        featureStorage = {
            {LV2_URID__map, &map},
            {LV2_URID__unmap, &unmap},
            {LV2_OPTIONS__options, options.data()},
            {LV2_BUF_SIZE__boundedBlockLength, nullptr},
            {LV2_WORKER__schedule, &schedule},
        };
        // Addresses are taken only now that featureStorage is complete and will not move its
        // elements.
        for (const auto& feature : featureStorage)
            features.push_back(&feature);
        features.push_back(nullptr);
    }

    void connectPorts()
    {
        const NodePtr input = node(LV2_CORE__InputPort), output = node(LV2_CORE__OutputPort);
        const NodePtr audio = node(LV2_CORE__AudioPort), control = node(LV2_CORE__ControlPort);
        const NodePtr atom = node(LV2_ATOM__AtomPort), minimumSize = node(LV2_RESIZE_PORT__minimumSize);

        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        // lilv fills in NaN for a port that declares no default, which is why the value is tested
        // before use below.
        std::vector<float> defaults(count);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        portKinds.resize(count);
        // Sized before the loop, because the loop hands out the addresses of single elements.
        controlValues.assign(count, 0.0f);
        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool isInput = lilv_port_is_a(plugin, port, input.get());
            if (!isInput && !lilv_port_is_a(plugin, port, output.get()))
                fail("port " + std::to_string(i) + " is neither input nor output");
            if (lilv_port_is_a(plugin, port, audio.get()))
            {
                // Audio ports are only noted here; run connects them to the caller's buffers.
                portKinds[i] = isInput ? Kind::audioIn : Kind::audioOut;
                (isInput ? audioInPorts : audioOutPorts).push_back(i);
            }
            else if (lilv_port_is_a(plugin, port, control.get()))
            {
                portKinds[i] = isInput ? Kind::controlIn : Kind::controlOut;
                controlValues[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port(instance, i, &controlValues[i]);
            }
            else if (lilv_port_is_a(plugin, port, atom.get()))
            {
                portKinds[i] = isInput ? Kind::atomIn : Kind::atomOut;
                // The headroom comes on top of the port's declared minimum, if it has one.
                uint32_t bytes = atomHeadroom;
                if (LilvNodes* sizes = lilv_port_get_value(plugin, port, minimumSize.get()))
                {
                    // A negative size counts as 0; cast directly to unsigned it would become a
                    // huge number.
                    LILV_FOREACH(nodes, it, sizes)
                    bytes += static_cast<uint32_t>(std::max(0, lilv_node_as_int(lilv_nodes_get(sizes, it))));
                    lilv_nodes_free(sizes);
                }
                AtomBuffer& buffer = isInput ? atomIn : atomOut;
                // There is one buffer and one index for each direction, so a second atom port of
                // the same direction could not be served.
                if ((isInput ? atomInPort : atomOutPort) != UINT32_MAX)
                    fail("more than one atom " + std::string(isInput ? "input" : "output"));
                (isInput ? atomInPort : atomOutPort) = i;
                // Rounds up to whole 64-bit words: a minimum of 100 gives 16484 bytes, hence 2061
                // words or 16488 bytes.
                buffer.words.assign((bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
                lilv_instance_connect_port(instance, i, buffer.data());
            }
            else
            {
                // LV2 wants ports connected before a run, so an unknown type stops construction
                // instead of being left unconnected.
                fail("port " + std::to_string(i) + " has a type this host does not know");
            }
        }
    }

    // Parameters are the properties the plug-in declares as patch:writable. Those without a label,
    // or not named by a URI, are skipped, and all four maps are filled together so that an ID
    // known to one by-ID map is known to the other.
    void findParameters()
    {
        const NodePtr writable = node(LV2_PATCH__writable);
        const NodePtr label = node(LILV_NS_RDFS "label");
        LilvNodes* properties = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable.get(), nullptr);
        LILV_FOREACH(nodes, it, properties)
        {
            const LilvNode* property = lilv_nodes_get(properties, it);
            // lilv_world_get returns a new node that the caller owns, unlike the property, which
            // belongs to the collection freed at the end.
            NodePtr name(lilv_world_get(world, property, label.get(), nullptr), &lilv_node_free);
            if (name == nullptr || !lilv_node_is_uri(property))
                continue;
            const std::string uri = lilv_node_as_uri(property);
            const LV2_URID id = urid(uri.c_str());
            parameterUrids[lilv_node_as_string(name.get())] = id;
            parameterLabels[id] = lilv_node_as_string(name.get());
            // Takes what follows the last colon, so "urn:x:Cab_20A" gives "Cab_20A".
            const std::string own = uri.substr(uri.find_last_of(':') + 1);
            parameterUridsByName[own] = id;
            parameterNames[id] = own;
        }
        lilv_nodes_free(properties);
    }

    // The input sequence carries the queued patch:Set messages at frame 0.
    void writeInputEvents()
    {
        if (atomInPort == UINT32_MAX)
            return;
        // Points the forge back at the start of the buffer, so each block overwrites the events of
        // the one before.
        lv2_atom_forge_set_buffer(&forge, static_cast<uint8_t*>(atomIn.data()), atomIn.capacity());
        LV2_Atom_Forge_Frame sequence;
        // The unit 0 means that event times are counted in audio frames.
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& [property, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, urid(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, property);
            lv2_atom_forge_key(&forge, urid(LV2_PATCH__value));
            // The forge returns 0 when a write does not fit. The value comes last in its message
            // and needs at least as much room as any single earlier part, so this one test covers
            // the whole message.
            if (lv2_atom_forge_float(&forge, value) == 0)
                fail("too many parameter changes for one block");
            lv2_atom_forge_pop(&forge, &object);
        }
        // Frames are closed in reverse order of opening, each object before the sequence around
        // it.
        lv2_atom_forge_pop(&forge, &sequence);
        // Without this the same changes would be sent again with the next block.
        pendingSets.clear();
    }

    // The output port gets an empty chunk of its full capacity: LV2 plug-ins read the room they have from it.
    void clearOutputEvents()
    {
        if (atomOutPort == UINT32_MAX)
            return;
        auto* chunk = static_cast<LV2_Atom*>(atomOut.data());
        // An atom's size leaves out its own header, so a buffer of 16384 bytes is announced as
        // 16376.
        chunk->size = atomOut.capacity() - static_cast<uint32_t>(sizeof(LV2_Atom));
        chunk->type = urid(LV2_ATOM__Chunk);
    }

    void readOutputEvents()
    {
        if (atomOutPort == UINT32_MAX)
            return;
        const auto* sequence = static_cast<const LV2_Atom_Sequence*>(atomOut.data());
        // clearOutputEvents marked the buffer as a chunk before the run; if that type still
        // stands, there is no sequence to walk.
        if (sequence->atom.type != urid(LV2_ATOM__Sequence))
            return; // nothing written
        // Checked before the loop, which trusts this size to find its end.
        if (sequence->atom.size + sizeof(LV2_Atom) > atomOut.capacity())
            fail("the plug-in wrote past its output buffer");
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            if (event->body.type != urid(LV2_ATOM__Object) && event->body.type != urid(LV2_ATOM__Resource))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != urid(LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // Looks up both keys in one pass; the 0 ends the argument list. A key the object lacks
            // leaves its pointer null.
            lv2_atom_object_get(object, urid(LV2_PATCH__property), &property, urid(LV2_PATCH__value), &value, 0);
            // The types are checked before the casts below, so a message whose value is not a
            // float is ignored.
            if (property == nullptr || value == nullptr || property->type != urid(LV2_ATOM__URID) ||
                value->type != urid(LV2_ATOM__Float))
                continue;
            const LV2_URID id = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            const float number = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            const auto label = parameterLabels.find(id);
            // Later reports overwrite earlier ones and the maps are not cleared between blocks, so
            // they hold the latest value of each parameter reported so far.
            if (label != parameterLabels.end())
                reported[label->second] = number;
            const auto own = parameterNames.find(id);
            if (own != parameterNames.end())
                reportedByName[own->second] = number;
        }
    }

    // lilv calls this while saving, to get a port's value by symbol. A null result with size and
    // type 0 says there is no value to store, as for an unknown symbol or a port that is not a
    // control input.
    static const void* portValue(const char* symbol, void* handle, uint32_t* size, uint32_t* type)
    {
        auto& self = *static_cast<Impl*>(handle);
        const uint32_t index = self.portIndex(symbol);
        if (index == UINT32_MAX || self.portKinds[index] != Kind::controlIn)
        {
            *size = 0;
            *type = 0;
            return nullptr;
        }
        *size = sizeof(float);
        *type = self.urid(LV2_ATOM__Float);
        // The pointer leads to the live slot, not to a copy.
        return &self.controlValues[index];
    }

    // The counterpart for restoring. A value of another type or size, or for another kind of port,
    // is passed over; an accepted one lands in the slot the plug-in is connected to, so the next
    // run sees it.
    static void setPortValue(const char* symbol, void* handle, const void* value, uint32_t size, uint32_t type)
    {
        auto& self = *static_cast<Impl*>(handle);
        const uint32_t index = self.portIndex(symbol);
        if (index != UINT32_MAX && self.portKinds[index] == Kind::controlIn && size == sizeof(float) &&
            type == self.urid(LV2_ATOM__Float))
            self.controlValues[index] = *static_cast<const float*>(value);
    }

    // Gives UINT32_MAX for a symbol the plug-in does not have; both callers test for it before
    // indexing portKinds.
    uint32_t portIndex(const char* symbol)
    {
        const NodePtr name(lilv_new_string(world, symbol), &lilv_node_free);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, name.get());
        return port == nullptr ? UINT32_MAX : lilv_port_get_index(plugin, port);
    }
};

Lv2Host::Lv2Host(const std::filesystem::path& bundle, const std::string& pluginUri, double sampleRate,
                 uint32_t maxBlockLength)
    : impl(std::make_unique<Impl>(bundle, pluginUri, sampleRate, maxBlockLength))
{
}

// Defined here, where Impl is a complete type, because unique_ptr has to be able to delete it.
Lv2Host::~Lv2Host() = default;

int Lv2Host::audioInputs() const
{
    return static_cast<int>(impl->audioInPorts.size());
}

int Lv2Host::audioOutputs() const
{
    return static_cast<int>(impl->audioOutPorts.size());
}

// Expects one pointer for each audio port, in port order, each with room for the given number of
// frames.
void Lv2Host::run(const float* const* inputs, float* const* outputs, uint32_t frames)
{
    // The plug-in was told this maximum at instantiation and may have sized its buffers by it.
    if (frames > impl->maxBlock)
        fail("block of " + std::to_string(frames) + " frames exceeds the maximum of " + std::to_string(impl->maxBlock));
    // Activation waits for the first block, so a state can be restored before it. The instance
    // then stays active until the host is destroyed.
    if (!impl->active)
    {
        lilv_instance_activate(impl->instance);
        impl->active = true;
    }
    // The buffers may move between calls, so they are connected each time.
    for (size_t i = 0; i < impl->audioInPorts.size(); ++i)
        lilv_instance_connect_port(impl->instance, impl->audioInPorts[i], const_cast<float*>(inputs[i]));
    for (size_t i = 0; i < impl->audioOutPorts.size(); ++i)
        lilv_instance_connect_port(impl->instance, impl->audioOutPorts[i], outputs[i]);
    // Both atom buffers are prepared before the run, as it reads one and overwrites the other.
    // Work comes last, so what it changes can be heard from the next block on.
    impl->writeInputEvents();
    impl->clearOutputEvents();
    lilv_instance_run(impl->instance, frames);
    impl->readOutputEvents();
    impl->doScheduledWork();
}

// Cuts the signal into blocks, the last one shorter if need be: 1000 frames in blocks of 256 run
// as 256, 256, 256 and 232. A block length above the maximum is rejected by run as soon as a block
// really exceeds it.
Signal Lv2Host::process(const Signal& input, uint32_t blockLength)
{
    if (input.size() != impl->audioInPorts.size())
        fail(std::to_string(input.size()) + " input channels for " + std::to_string(impl->audioInPorts.size()) +
             " ports");
    if (blockLength == 0)
        fail("the block length must be positive");
    // The first channel sets the length, so the others must be at least as long. Without input
    // channels there are no frames and the plug-in is not run.
    const size_t frames = input.empty() ? 0 : input.front().size();
    Signal output(impl->audioOutPorts.size(), std::vector<float>(frames));
    std::vector<const float*> in(input.size());
    std::vector<float*> out(output.size());
    for (size_t start = 0; start < frames; start += blockLength)
    {
        const auto length = static_cast<uint32_t>(std::min<size_t>(blockLength, frames - start));
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = input[c].data() + start;
        for (size_t c = 0; c < out.size(); ++c)
            out[c] = output[c].data() + start;
        run(in.data(), out.data(), length);
    }
    return output;
}

// Only queues the change: it reaches the plug-in with the next block, and an unknown label throws
// at once.
void Lv2Host::setParameter(const std::string& label, float value)
{
    const auto it = impl->parameterUrids.find(label);
    if (it == impl->parameterUrids.end())
        fail("the plug-in has no parameter labelled \"" + label + "\"");
    impl->pendingSets.emplace_back(it->second, value);
}

// The way to reach one particular parameter when several share a label.
void Lv2Host::setParameterByName(const std::string& name, float value)
{
    const auto it = impl->parameterUridsByName.find(name);
    if (it == impl->parameterUridsByName.end())
        fail("the plug-in has no parameter named \"" + name + "\"");
    impl->pendingSets.emplace_back(it->second, value);
}

long Lv2Host::workDone() const
{
    return impl->workDone;
}

// Refers to the live map, so later blocks change what the caller sees.
const std::map<std::string, float>& Lv2Host::reportedParameters() const
{
    return impl->reported;
}

const std::map<std::string, float>& Lv2Host::reportedParametersByName() const
{
    return impl->reportedByName;
}

std::map<std::string, std::string> Lv2Host::parameterLabelsByName() const
{
    std::map<std::string, std::string> labels;
    for (const auto& [id, name] : impl->parameterNames)
        labels[name] = impl->parameterLabels.at(id);
    // at() finds each ID, as findParameters fills both maps in the same step.
    return labels;
}

// Control port values are collected through portValue, the rest comes from the plug-in itself. No
// directories are given, and the flags ask for plain, portable data.
std::string Lv2Host::saveState()
{
    LilvState* state = lilv_state_new_from_instance(impl->plugin, impl->instance, &impl->map, nullptr, nullptr, nullptr,
                                                    nullptr, &Impl::portValue, impl.get(),
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features.data());
    if (state == nullptr)
        fail("cannot save the plug-in's state");
    char* text = lilv_state_to_string(impl->world, &impl->map, &impl->unmap, state, "urn:pyrane:host-state", nullptr);
    // Freed before the text is tested, so that the failing path releases it too.
    lilv_state_free(state);
    if (text == nullptr)
        fail("cannot write the plug-in's state as Turtle");
    // Copied because the text belongs to lilv and has to be released with lilv_free.
    std::string result(text);
    lilv_free(text);
    return result;
}

void Lv2Host::restoreState(const std::string& turtle)
{
    LilvState* state = lilv_state_new_from_string(impl->world, &impl->map, turtle.c_str());
    if (state == nullptr)
        fail("cannot read the state text");
    // Port values go through setPortValue. If the plug-in schedules work while restoring, it waits
    // on the list until the next block has run.
    lilv_state_restore(state, impl->instance, &Impl::setPortValue, impl.get(), 0, impl->features.data());
    lilv_state_free(state);
}
