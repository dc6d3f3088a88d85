// Placeholder until the model preparation lands; replaced by the
// preparation code. Models stay unprepared.
#include <vexa/v1db.h>

extern "C" {

void VxModelUpdate(vx_model *, vx_uint16) {}

void VxModelClear(vx_model *model)
{
    if (model->prepared != nullptr) {
        VxResFree(model->prepared);
        model->prepared = nullptr;
    }
    if (model->stored != nullptr) {
        model->stored->dispatch->free(model->stored);
        model->stored = nullptr;
    }
}

} // extern "C"
