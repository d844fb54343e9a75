/*
 * Translates a parameter between its normalised value, its real value and text by finding the
 * slice that covers it. Outgoing values pick a slice by normalised position, and that slice scales
 * or formats them. Incoming text loses its unit first, then either matches a label or is parsed as
 * a number and looked up by the slices' real ranges. Both lookups take the first match in slice
 * order. Values outside every slice pass through unscaled and give empty text.
 */
#include "framework/GenericParameter.h"

#include <locale>
#include <sstream>
#include <string>

namespace Pyrane
{

namespace
{
const String blank(" ");

// The whole text must read as a decimal number, whatever the process locale.
bool readNumber(const String& text, double& number)
{
    // The classic locale fixes the decimal point as '.', so "0.5" reads the same under every
    // process locale.
    std::istringstream stream(text.toStdString());
    stream.imbue(std::locale::classic());
    double parsed = 0.0;
    stream >> parsed;
    if (stream.fail())
        return false;
    // Trailing white space is allowed, but anything after it is refused: "12 " gives 12, while
    // "12x" fails and leaves number untouched.
    stream >> std::ws;
    if (!stream.eof())
        return false;
    number = parsed;
    return true;
}
} // namespace

template <typename T> String NumericParameterRangeSlice<T>::getText(T value) const
{
    // When the format yields a null pointer, "%f" stands in, as the formatting needs a valid
    // string.
    return String(static_cast<double>(this->toRealValue(value)), format.toUTF8() != nullptr ? format.toUTF8() : "%f");
}

template <typename T> String NumericParameterRangeSlice<T>::getTextWithUnit(T value) const
{
    return (getText(value) + blank + unit).trim(static_cast<uint32_t>(' '));
}

template <typename T>
GenericParameter<T>::GenericParameter(const String& parameterName, T initialValue, const std::vector<String>& labels)
    : name(parameterName), value(initialValue), defaultValue(initialValue), discrete(true)
{
    const int n = static_cast<int>(labels.size());
    // Without labels no slice is made, and the fallback only keeps the division away from zero.
    const T step = n > 0 ? T(1) / static_cast<T>(n) : T(1);
    T sliceStart = 0;
    for (int i = 0; i < n; ++i)
    {
        const bool last = i == n - 1;
        // Summed steps can round to just under or over 1, so the last end is set outright; with
        // four labels the slices start at 0, 0.25, 0.5 and 0.75.
        const T sliceEnd = last ? T(1) : sliceStart + step;
        slices.push_back(
            std::make_unique<LabeledParameterRangeSlice<T>>(sliceStart, sliceEnd, labels[static_cast<size_t>(i)]));
        slices.back()->closedEnd = last;
        sliceStart = sliceEnd;
    }
}

template <typename T>
GenericParameter<T>::GenericParameter(const String& parameterName, T initialValue, const ParameterRange& range,
                                      const String& unitText, const String& formatText)
    : name(parameterName), value(initialValue), defaultValue(initialValue), unit(unitText), discrete(false)
{
    slices.push_back(std::make_unique<NumericParameterRangeSlice<T>>(T(0), T(1), range, unitText, formatText));
    slices.back()->closedEnd = true;
}

template <typename T>
GenericParameter<T>::GenericParameter(const String& parameterName, T initialValue,
                                      std::vector<std::unique_ptr<Slice>> ownedSlices)
    : name(parameterName), value(initialValue), defaultValue(initialValue), slices(std::move(ownedSlices)),
      discrete(false)
{
    if (!slices.empty())
        slices.back()->closedEnd = true;
}

template <typename T> const typename GenericParameter<T>::Slice* GenericParameter<T>::sliceOfValue(T v) const
{
    // A shared boundary belongs to the later slice: with four labels, 0.25 falls in the second
    // one. Only a closed end lets 1 find a slice.
    for (const auto& slice : slices)
        if ((slice->start <= v && v < slice->end) || (v == slice->end && slice->closedEnd))
            return slice.get();
    return nullptr;
}

template <typename T>
const typename GenericParameter<T>::Slice* GenericParameter<T>::sliceOfRealValue(T realValue) const
{
    for (const auto& slice : slices)
        if (slice->range.contains(realValue))
            return slice.get();
    return nullptr;
}

template <typename T> String GenericParameter<T>::getSliceText(int sliceIndex) const
{
    if (sliceIndex < 0 || sliceIndex >= static_cast<int>(slices.size()))
        return String::emptyString;
    return slices[static_cast<size_t>(sliceIndex)]->getTextWithUnit(value);
}

template <typename T> T GenericParameter<T>::toRealValue(T v) const
{
    const Slice* slice = sliceOfValue(v);
    return slice != nullptr ? slice->toRealValue(v) : v;
}

template <typename T> String GenericParameter<T>::toText(T v) const
{
    const Slice* slice = sliceOfValue(v);
    return slice != nullptr ? slice->getText(v) : String::emptyString;
}

template <typename T> String GenericParameter<T>::toTextWithUnit(T v) const
{
    const Slice* slice = sliceOfValue(v);
    return slice != nullptr ? slice->getTextWithUnit(v) : String::emptyString;
}

template <typename T> String GenericParameter<T>::withoutUnit(const String& text) const
{
    // Lower case on both sides makes the unit match whatever its case: with the unit "dB", "12 DB"
    // becomes "12".
    String trimmed = text.trim(static_cast<uint32_t>(' ')).toLowerCase();
    // An empty unit would match at position 0 and leave nothing: it strips nothing.
    const String lowerUnit = unit.isNullOrEmpty() ? String::emptyString : unit.toLowerCase();
    if (!lowerUnit.isEmpty() && trimmed.endsWith(lowerUnit))
        trimmed = trimmed.substring(0, trimmed.indexOf(lowerUnit)).trim(static_cast<uint32_t>(' '));
    return trimmed;
}

template <typename T> bool GenericParameter<T>::textToValue(const String& text, T& newValue) const
{
    const String entered = withoutUnit(text);
    if (discrete)
    {
        for (const auto& slice : slices)
        {
            const String label = slice->getText(slice->start).trim(static_cast<uint32_t>(' ')).toLowerCase();
            if (label.equals(entered))
            {
                // The middle of the slice stays clear of both boundaries, so rounding cannot tip
                // it into a neighbour; the second of four labels gives 0.375.
                newValue = slice->start + (slice->end - slice->start) * T(0.5);
                return true;
            }
        }
        return false;
    }
    double number = 0.0;
    if (slices.empty() || !readNumber(entered, number))
        return false;
    const T x = static_cast<T>(number);
    if (const Slice* slice = sliceOfRealValue(x))
    {
        // Undoes toRealValue: a number whose normalised place in its range is 0.5 lands at 0.75 in
        // a slice from 0.5 to 1.
        newValue = slice->start + (slice->end - slice->start) * slice->range.toNormalised(x, true);
        return true;
    }
    // Pinning looks at the first slice's minimum and the last one's maximum, so the slices must be
    // in ascending order of real range.
    if (x < slices.front()->range.min)
    {
        newValue = 0;
        return true;
    }
    if (x > slices.back()->range.max)
    {
        newValue = 1;
        return true;
    }
    // Between two slices' ranges: no value to give it.
    return false;
}

template <typename T> bool GenericParameter<T>::textToRealValue(const String& text, T& realValue) const
{
    double number = 0.0;
    if (!readNumber(withoutUnit(text), number))
        return false;
    // Unlike textToValue, this refuses a number outside every range instead of pinning it.
    if (sliceOfRealValue(static_cast<T>(number)) == nullptr)
        return false;
    realValue = static_cast<T>(number);
    return true;
}

// The member bodies are visible only here, so another value type needs its own instantiation in
// this file.
template class GenericParameter<float>;
template class NumericParameterRangeSlice<float>;

namespace
{
const String mapperName("ParameterTextToValueMapper");

String fixedFormat(int decimals)
{
    // Two decimals give "%.2f".
    return String("%.") + String(static_cast<int32_t>(decimals), "%d") + "f";
}
} // namespace

ParameterTextToValueMapper::ParameterTextToValueMapper(const std::vector<String>& labels)
    : GenericParameter<float>(mapperName, 0.5f, labels)
{
}

ParameterTextToValueMapper::ParameterTextToValueMapper(std::vector<std::unique_ptr<Slice>> ownedSlices)
    : GenericParameter<float>(mapperName, 0.5f, std::move(ownedSlices))
{
}

ParameterTextToValueMapper::ParameterTextToValueMapper(float min, float max, int curveType, int decimals,
                                                       const String& unitText)
    : GenericParameter<float>(mapperName, 0.5f, ParameterRange(min, max, curveType, true, true), unitText,
                              fixedFormat(decimals))
{
}

} // namespace Pyrane
