#pragma once

#include "core/ReferenceCountedObject.h"

#include <string>

namespace Pyrane
{

// The shared payload an Event carries; concrete payloads derive from it.
class EventPayload : public ReferenceCountedObject<EventPayload>
{
};

// A named notification with a shared payload, handed to the application framework's event
// hook. The event holds one reference to its payload and releases it when destroyed.
class Event
{
public:
    Event(EventPayload* payload, std::string name) : payload(payload), name(std::move(name))
    {
        if (payload != nullptr)
            payload->incReferenceCount();
    }

    Event(const Event& other) : Event(other.payload, other.name) {}
    Event& operator=(const Event& other)
    {
        if (this != &other)
        {
            Event copy(other);
            std::swap(payload, copy.payload);
            std::swap(name, copy.name);
        }
        return *this;
    }

    virtual ~Event()
    {
        if (payload != nullptr)
            payload->decReferenceCount();
    }

    EventPayload* getPayload() const noexcept { return payload; }
    const std::string& getName() const noexcept { return name; }

private:
    EventPayload* payload;
    std::string name;
};

} // namespace Pyrane
