#pragma once

namespace engine {

class Bank;
class Stream;

// One vertex attribute of a surface: its values in a bank, mirrored on the device and uploaded
// again only when the bank changed. The owning surface deletes it.
class VertexArray {
public:
    // Value types.
    static constexpr int UnsignedByte = 2;
    static constexpr int Float = 8;

    virtual ~VertexArray();
    virtual VertexArray* Copy() = 0;
    virtual void Write(Stream* stream);
    virtual void Read(Stream* stream);
    virtual void Clear();
    // Bytes uploaded, 0 for an empty bank.
    virtual int Upload() = 0;
    virtual void MarkModified() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;

    // Reports a type that is neither UnsignedByte nor Float through Debug::Error.
    static void CheckType(int type);

    Bank* data = nullptr;
    int index = 0;
    int type = Float;
    int components = 3;
    bool dynamic = false;
    bool modified = true;

protected:
    VertexArray(int index, int type, int components);
};

}  // namespace engine
