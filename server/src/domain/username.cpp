#include "domain/username.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace velto::relay {
namespace {

std::vector<UChar> utf16(std::string_view text) {
  std::vector<UChar> out(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string utf8(const std::vector<UChar>& text) {
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
              static_cast<int32_t>(text.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

// Applies one of ICU's UTF-16 transforms that may lengthen the text, growing the buffer once.
template <typename Transform>
std::vector<UChar> transformed(const std::vector<UChar>& text, Transform transform) {
  std::vector<UChar> out(text.size() * 3 + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = transform(text, out, status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length) + 1);
    status = U_ZERO_ERROR;
    length = transform(text, out, status);
  }
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::vector<UChar> normalized(const UNormalizer2* form, const std::vector<UChar>& text) {
  return transformed(text, [form](const auto& in, auto& out, UErrorCode& error) {
    return unorm2_normalize(form, in.data(), static_cast<int32_t>(in.size()), out.data(),
                            static_cast<int32_t>(out.size()), &error);
  });
}

std::vector<UChar> folded(const std::vector<UChar>& text) {
  return transformed(text, [](const auto& in, auto& out, UErrorCode& error) {
    return u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), in.data(),
                         static_cast<int32_t>(in.size()), U_FOLD_CASE_DEFAULT, &error);
  });
}

bool acceptable_character(UChar32 c) {
  if (c == 0xFFFD) return false;  // what stands in for bytes that were not UTF-8
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
      u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL)) {
    return false;
  }
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == ' ';
    default:
      return true;
  }
}

struct SpoofCheckerClose {
  void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

bool single_script_or_usual_mix(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<USpoofChecker, SpoofCheckerClose> checker(uspoof_open(&status));
  uspoof_setChecks(checker.get(), USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS,
                   &status);
  uspoof_setRestrictionLevel(checker.get(), USPOOF_MODERATELY_RESTRICTIVE);
  const int32_t failed =
      uspoof_check2UTF8(checker.get(), name.data(), static_cast<int32_t>(name.size()), nullptr, &status);
  return U_SUCCESS(status) && failed == 0;
}

}  // namespace

std::string username_key(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::string(name);
  // Folding the decomposed name gives one text for every spelling of it in any case, but for the
  // order of its marks: a fold may put back a mark ("İ" gives "i" and a dot above) after one that
  // goes first. Composing and folding again settles the order, and keeps the form that keys have
  // always had, so keys already stored still match.
  return utf8(folded(normalized(nfc, folded(normalized(nfd, utf16(name))))));
}

bool unambiguous_username(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  const std::vector<UChar> text = utf16(name);
  std::vector<UChar32> code_points(text.size());
  int32_t count = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF32WithSub(code_points.data(), static_cast<int32_t>(code_points.size()), &count, text.data(),
                      static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return false;
  code_points.resize(static_cast<std::size_t>(count));
  if (!std::ranges::all_of(code_points, acceptable_character)) return false;
  return single_script_or_usual_mix(name);
}

}  // namespace velto::relay
