#pragma once

#include "core/Object.h"

#include <cstdio>
#include <string>

namespace engine {

// A seekable little-endian byte stream. Typed reads and writes, strings and lines are built
// once here on six primitives; this class serves an open file, BankStream a memory bank.
class Stream : public Object {
public:
    static constexpr int ModeRead = 1;
    static constexpr int ModeWrite = 2;
    static constexpr int ModeReadWrite = 3;

    // Takes over an open file; size is read from it and the position starts at 0.
    Stream(std::FILE* file, int mode);
    ~Stream() override;

    // Closes the file now; false when bytes still buffered were lost (a full disk). Reads and
    // writes fail afterwards.
    bool Close();
    // Makes the file a temporary that replaces target at a close once every write went through;
    // a refused write or an error on its way out instead removes it, and target stays as it was.
    void SaveOver(const std::string& temporary, const std::string& target);
    // Has a save end at its close with the target as it was.
    void GiveUp();

    virtual int GetPos();
    virtual void Seek(int position);
    virtual int GetSize();
    // Scripts see this as EOF; the C library reserves that name as a macro.
    virtual bool Eof();
    virtual unsigned char ReadUChar();
    virtual int ReadInt();
    virtual short ReadShort();
    virtual unsigned short ReadUShort();
    virtual unsigned int ReadUInt();
    virtual int ReadLong();
    virtual unsigned int ReadULong();
    virtual float ReadFloat();
    virtual std::string ReadString(int limit = 0);
    virtual std::string ReadLine();
    virtual void Read(void* buffer, int count);
    virtual void Write(const void* data, int count);
    virtual void WriteUChar(unsigned char value);
    virtual void WriteInt(int value);
    virtual void WriteFloat(float value);
    virtual void WriteString(const std::string& text);
    virtual void WriteLine(const std::string& text);
    virtual void WriteUShort(unsigned short value);

    using Object::Read;
    using Object::Write;

protected:
    Stream() = default;
    // Reads width bytes into value unless fewer remain; returns false without moving then.
    bool ReadTyped(void* value, int width);
    void WriteTyped(const void* value, int width);

    bool endflag = false;
    std::FILE* file = nullptr;
    int position = 0;
    int mode = 0;
    int size = 0;

private:
    // The C library wants a positioning call between a read and a following write (and back).
    void Turn(bool towrite);
    // Sends buffered writes to the file before a seek; reports them lost when it refuses them.
    void Flush();
    // Notes a refused write for SaveOver before the error is raised.
    [[noreturn]] void WriteError();
    bool writing = false;
    bool failed = false;
    std::string temporarypath, targetpath;
    // Errors already on their way out when SaveOver was called.
    int unwinding = 0;
};

}  // namespace engine
