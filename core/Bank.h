#pragma once

#include "core/Object.h"

#include <string>

namespace engine {

// A resizable block of raw memory with bounds-tested little-endian access.
class Bank : public Object {
public:
    // size 0 gives a bank without a block.
    static Bank* Create(int size = 0);
    // Reads a whole file (packed files included); NULL when it cannot be opened.
    static Bank* Load(const std::string& path);

    ~Bank() override;
    std::string GetClassName() override;
    // Serialised form: int size, then the bytes.
    void Write(Stream* stream) override;
    void Read(Stream* stream) override;

    virtual void Clear();
    virtual int GetSize();
    virtual bool Resize(int size);
    virtual void PokeByte(int pos, unsigned char value);
    virtual void PokeShort(int pos, short value);
    virtual void PokeInt(int pos, int value);
    virtual void PokeFloat(int pos, float value);
    virtual void PokeString(int pos, const std::string& text);
    virtual void AddInt(int value);
    virtual void AddFloat(float value);
    virtual void AddString(const std::string& text);
    virtual unsigned char PeekByte(int pos);
    virtual short PeekShort(int pos);
    virtual int PeekInt(int pos);
    virtual float PeekFloat(int pos);
    virtual std::string PeekString(int pos);
    // Packed form: the unpacked size (4 bytes), then a zlib stream.
    virtual Bank* Compress();
    // NULL, with an error line, when the packed bytes are damaged.
    virtual Bank* Uncompress();
    virtual Bank* Copy();
    virtual void CopyTo(int pos, Bank* destination, int destinationpos, int count);
    virtual void Poke(int pos, const void* data, int count);

    // The block, valid until the next Resize; NULL while the size is 0.
    unsigned char* GetData() { return data; }

    int size = 0;
    unsigned char* data = nullptr;

private:
    // Bytes allocated for the block; at least size.
    int capacity = 0;

    // Reports "Illegal bank offset." unless [pos, pos + width) lies inside the bank.
    void Check(int pos, long long width);
};

}  // namespace engine
