#pragma once

namespace Pyrane
{

// Base of types that own something a copy must not duplicate (buffers, owned elements,
// process-wide instances). Moving stays possible where the derived class allows it.
class Uncopyable
{
protected:
    Uncopyable() = default;
    ~Uncopyable() = default;

public:
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};

// Base of classes that exist once per process: the instance is made on first use, with
// thread-safe initialisation, and destroyed at exit.
template <typename T> class Singleton
{
public:
    static T& getInstance()
    {
        static T instance;
        return instance;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
};

} // namespace Pyrane
