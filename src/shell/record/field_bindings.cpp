#include "shell/record/field_bindings.h"

#include "view/record_model.h"

#include <QtGlobal>

namespace zelvan {

FieldControls& FieldBindings::at(int n, int index) {
    std::vector<FieldControls>& page = controls_[static_cast<size_t>(n)];
    if (static_cast<int>(page.size()) < index + 1)
        page.resize(static_cast<size_t>(index) + 1);
    return page[static_cast<size_t>(index)];
}

FieldControls& FieldBindings::of(const TsDesc& desc) {
    for (int n = 0; n < kPageCount; ++n) {
        const std::vector<TsDesc>& descs = model_.Pages[static_cast<size_t>(n)].Descs;
        if (!descs.empty() && &desc >= descs.data() && &desc < descs.data() + descs.size())
            return at(n, static_cast<int>(&desc - descs.data()));
    }
    // Every descriptor the record view binds is one of the model's.
    Q_ASSERT_X(false, "FieldBindings::of", "a descriptor outside the model");
    static FieldControls none;
    none = FieldControls{};
    return none;
}

const FieldControls& FieldBindings::of(const TsDesc& desc) const {
    static const FieldControls kNone;
    for (int n = 0; n < kPageCount; ++n) {
        const std::vector<TsDesc>& descs = model_.Pages[static_cast<size_t>(n)].Descs;
        if (!descs.empty() && &desc >= descs.data() && &desc < descs.data() + descs.size()) {
            const std::vector<FieldControls>& page = controls_[static_cast<size_t>(n)];
            const auto index = static_cast<size_t>(&desc - descs.data());
            return index < page.size() ? page[index] : kNone;
        }
    }
    return kNone;
}

void FieldBindings::reset(int n, int index) {
    at(n, index) = FieldControls{};
}

} // namespace zelvan
