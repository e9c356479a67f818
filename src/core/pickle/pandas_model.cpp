#include "core/pickle/pandas_model.h"

#include "core/error.h"

namespace lumeridge::core::pandas {

bool is_pandas_form(ObjectForm form) {
    switch (form) {
    case ObjectForm::PandasFrame:
    case ObjectForm::PandasSeries:
    case ObjectForm::PandasIndex:
    case ObjectForm::PandasArray:
    case ObjectForm::PandasScalar:
    case ObjectForm::PandasPart: return true;
    default: return false;
    }
}

std::string_view class_of(const Value& v) {
    if (v.kind != Kind::Object) return {};
    return v.obj->qualname;
}

bool is_a(const Value& v, ObjectForm form, std::string_view cls) {
    return v.kind == Kind::Object && v.obj->form == form && v.obj->qualname == cls;
}

const Value& field(const Value& v, std::size_t i) {
    if (v.kind != Kind::Object || !is_pandas_form(v.obj->form) || !v.obj->args || v.obj->args->kind != Kind::Tuple ||
        v.obj->args->seq->items.size() <= i)
        throw Error("not a pandas value the reader made");
    return *v.obj->args->seq->items[i];
}

}  // namespace lumeridge::core::pandas
