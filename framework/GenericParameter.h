#pragma once

#include "core/String.h"
#include "framework/ParameterRange.h"

#include <memory>
#include <vector>

namespace Pyrane
{

// One section [start, end) of the normalised range 0..1 (the last one also holds its end),
// mapped onto real values or onto a fixed label.
template <typename T> class ParameterRangeSlice
{
public:
    ParameterRangeSlice(T sliceStart, T sliceEnd, const ParameterRange& sliceRange)
        : start(sliceStart), end(sliceEnd), range(sliceRange)
    {
    }
    virtual ~ParameterRangeSlice() = default;

    virtual bool equals(const ParameterRangeSlice& other) const
    {
        return start == other.start && end == other.end && closedEnd == other.closedEnd && range == other.range;
    }
    virtual bool notEquals(const ParameterRangeSlice& other) const { return !equals(other); }
    virtual String getText(T value) const = 0;
    virtual String getTextWithUnit(T value) const { return getText(value); }

    // The real value of a normalised value within this slice.
    T toRealValue(T value) const { return range.fromNormalised((value - start) / (end - start)); }

    T start;
    T end;
    bool closedEnd = false;
    ParameterRange range;
};

// A slice that always shows one label (a choice of a switch or selector).
template <typename T> class LabeledParameterRangeSlice : public ParameterRangeSlice<T>
{
public:
    LabeledParameterRangeSlice(T sliceStart, T sliceEnd, const String& text)
        : ParameterRangeSlice<T>(sliceStart, sliceEnd, ParameterRange(0.0f, 1.0f, 0, true, true)), label(text)
    {
    }
    String getText(T) const override { return label; }

    String label;
};

// A slice that prints its real value with a printf format and a unit.
template <typename T> class NumericParameterRangeSlice : public ParameterRangeSlice<T>
{
public:
    NumericParameterRangeSlice(T sliceStart, T sliceEnd, const ParameterRange& sliceRange, const String& unitText,
                               const String& formatText)
        : ParameterRangeSlice<T>(sliceStart, sliceEnd, sliceRange), unit(unitText), format(formatText)
    {
    }
    String getText(T value) const override;
    String getTextWithUnit(T value) const override;

    String unit;
    String format;
};

// Converts one parameter's value between its normalised form, its real value and text, both
// ways: the editor's value labels show its text, and typed text becomes a value again.
template <typename T> class GenericParameter
{
public:
    using Slice = ParameterRangeSlice<T>;

    // One label slice per label; the last ends at exactly 1.
    GenericParameter(const String& parameterName, T initialValue, const std::vector<String>& labels);
    // One numeric slice over 0..1.
    GenericParameter(const String& parameterName, T initialValue, const ParameterRange& range, const String& unitText,
                     const String& formatText);
    // Takes over the slices; the last one gets a closed end.
    GenericParameter(const String& parameterName, T initialValue, std::vector<std::unique_ptr<Slice>> ownedSlices);
    virtual ~GenericParameter() = default;

    virtual T getRealValue() const { return toRealValue(value); }
    virtual String getText() const { return toText(value); }
    virtual String getSliceText(int sliceIndex) const;
    virtual bool textToRealValue(const String& text, T& realValue) const;
    // Sets value and returns true for a label, or for a number inside a slice's range or
    // beyond the outermost ones (pinned to 0 or 1); false for anything else.
    virtual bool textToValue(const String& text, T& newValue) const;
    virtual String getTextWithUnit() const { return toTextWithUnit(value); }
    virtual void setValue(T newValue) { value = newValue; }
    virtual T toRealValue(T v) const;
    virtual String toText(T v) const;
    virtual String toTextWithUnit(T v) const;

    const std::vector<std::unique_ptr<Slice>>& getSlices() const { return slices; }
    T getValue() const { return value; }
    T getDefaultValue() const { return defaultValue; }
    const String& getName() const { return name; }

private:
    const Slice* sliceOfValue(T v) const;
    const Slice* sliceOfRealValue(T realValue) const;
    String withoutUnit(const String& text) const;

    String name;
    T value;
    T defaultValue;
    String unit;
    std::vector<std::unique_ptr<Slice>> slices;
    bool discrete;
};

// A text/value converter for editor fields: value and default 0.5.
class ParameterTextToValueMapper : public GenericParameter<float>
{
public:
    explicit ParameterTextToValueMapper(const std::vector<String>& labels);
    explicit ParameterTextToValueMapper(std::vector<std::unique_ptr<Slice>> ownedSlices);
    // A numeric mapper printing "%.<decimals>f" with the unit.
    ParameterTextToValueMapper(float min, float max, int curveType, int decimals, const String& unitText);
};

extern template class GenericParameter<float>;

} // namespace Pyrane
