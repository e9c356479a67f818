/*
 * Identifies the Objects that stand for pandas values, reads their arguments by position, and asks
 * ICU about time zone names.
 */
#include "core/pickle/pandas_model.h"

#include <memory>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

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

// The view points into the Object's own name, so it must not be kept across a step that renames
// the Object.
std::string_view class_of(const Value& v) {
    if (v.kind != Kind::Object) return {};
    return v.obj->qualname;
}

bool is_a(const Value& v, ObjectForm form, std::string_view cls) {
    return v.kind == Kind::Object && v.obj->form == form && v.obj->qualname == cls;
}

// A placeholder still waiting for its state has an empty argument tuple, so reading it throws here
// instead of running past the end.
const Value& field(const Value& v, std::size_t i) {
    if (v.kind != Kind::Object || !is_pandas_form(v.obj->form) || !v.obj->args || v.obj->args->kind != Kind::Tuple ||
        v.obj->args->seq->items.size() <= i)
        throw Error("not a pandas value the reader made");
    return *v.obj->args->seq->items[i];
}

bool is_zone(const Value& v) {
    return v.kind == Kind::Object && v.obj->form == ObjectForm::PandasPart && v.obj->qualname == "tz";
}

namespace {

std::unique_ptr<icu::TimeZone> icu_zone(std::string_view zone) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), static_cast<std::int32_t>(zone.size())))));
}

}  // namespace

bool zone_has_transitions(std::string_view zone) {
    std::unique_ptr<icu::TimeZone> tz = icu_zone(zone);
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get());
    if (!basic) return false;
    // ICU counts time in milliseconds from 1970, so the start below lies about three million years
    // back.
    icu::TimeZoneTransition first;
    // From before any zone's first change of offset.
    return basic->getNextTransition(-1e17, false, first);
}

bool zone_known(std::string_view zone) {
    if (zone == "UTC") return true;
    std::unique_ptr<icu::TimeZone> tz = icu_zone(zone);
    if (!tz) return false;
    icu::UnicodeString id;
    tz->getID(id);
    // ICU answers an unknown name with a zone called Etc/Unknown rather than null, so the id has
    // to be compared.
    return id != icu::UnicodeString("Etc/Unknown");
}

}  // namespace lumeridge::core::pandas
