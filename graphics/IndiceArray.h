#pragma once

namespace engine {

class Bank;
class Stream;

// The indices of a surface, packed at the width the surface keeps (2 or 4 bytes), mirrored on
// the device and uploaded again only when the bank changed. The owning surface deletes it.
class IndiceArray {
public:
    virtual ~IndiceArray();
    virtual IndiceArray* Copy() = 0;
    virtual void Clear();
    // The stream form is the bank's own: an int size, then the bytes.
    virtual void Write(Stream* stream);
    virtual void Read(Stream* stream);
    virtual int Upload() = 0;
    virtual void MarkModified() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;

    Bank* data = nullptr;
    bool dynamic = false;
    bool modified = true;

protected:
    IndiceArray();
};

}  // namespace engine
