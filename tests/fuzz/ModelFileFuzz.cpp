// Any bytes given to the model file reader load a model or fail the load; nothing else may
// happen. Needs a display for the graphics driver (run under scripts/with-display.sh).
#include "core/Bank.h"
#include "core/BankStream.h"
#include "geometry/Model.h"
#include "graphics/GraphicsDriver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    static GraphicsDriver* driver = GraphicsDriver::GetCurrent();
    if (!driver || size > (1u << 24)) return 0;
    Bank* bank = Bank::Create(static_cast<int>(size));
    if (size > 0) bank->Poke(0, data, static_cast<int>(size));
    BankStream* stream = BankStream::Create(bank, true);
    if (Model* model = Model::Load(stream, 0)) model->Release();
    delete stream;
    return 0;
}
