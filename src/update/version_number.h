#pragma once
// Release versions are compared as decimal numbers, as Python's float()
// reads them: "0.8" > "0.75" > "0.10", and "0.750" equals "0.75".

#include <QString>

#include <optional>

namespace lumeridge::update {

// The number `text` stands for, with Python's float() syntax: surrounding
// white space, a sign, digits with single underscores between them, a
// fraction, an exponent, or inf/infinity/nan in any letter case. Nothing for
// any other text (such as a three-part version "0.7.6").
std::optional<double> parseVersionNumber(const QString& text);

}  // namespace lumeridge::update
