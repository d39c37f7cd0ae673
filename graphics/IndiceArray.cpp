/*
 * Holds index bytes in a bank: Clear empties it, and Write and Read move it through streams.
 */
#include "graphics/IndiceArray.h"

#include "core/Bank.h"
#include "core/Stream.h"

namespace engine {

IndiceArray::IndiceArray() : data(Bank::Create(0)) {}

IndiceArray::~IndiceArray() {
    if (data) data->Release();
}

void IndiceArray::Clear() { data->Resize(0); }

void IndiceArray::Write(Stream* stream) { data->Write(stream); }

void IndiceArray::Read(Stream* stream) {
    MarkModified();
    // Makes a new bank if there is none, so Read works either way.
    if (!data) data = Bank::Create(0);
    data->Read(stream);
}

}  // namespace engine
