#pragma once
// The parameter table: five slider names and values for every effect slot.

#include <QString>
#include <array>
#include <cstdint>

// One effect's slider settings. The fields keep their own names (Value1 … Value5, Name1 … Name5); Value(n) and
// Name(n) reach the same fields by slot number 1 … 5 for code that walks the sliders.
struct TParameters {
    int32_t Value1 = 0, Value2 = 0, Value3 = 0, Value4 = 0, Value5 = 0;
    QString Name1, Name2, Name3, Name4, Name5;

    int32_t &Value(int n) { return this->*kValueFields[n - 1]; }
    int32_t Value(int n) const { return this->*kValueFields[n - 1]; }
    QString &Name(int n) { return this->*kNameFields[n - 1]; }
    const QString &Name(int n) const { return this->*kNameFields[n - 1]; }

    bool operator==(const TParameters &) const = default;

private:
    static constexpr std::array<int32_t TParameters::*, 5> kValueFields{
        &TParameters::Value1, &TParameters::Value2, &TParameters::Value3, &TParameters::Value4, &TParameters::Value5};
    static constexpr std::array<QString TParameters::*, 5> kNameFields{
        &TParameters::Name1, &TParameters::Name2, &TParameters::Name3, &TParameters::Name4, &TParameters::Name5};
};

// The table of every slot: ten categories (number div 100) of twenty effects (number mod 100). Only the
// catalogue's effects fill their records; the others stay empty but are still kept and written to files.
constexpr int kParamCategories = 10;
constexpr int kParamIndices = 20;
using TParamsTable = std::array<std::array<TParameters, kParamIndices>, kParamCategories>;

// The record at [number div 100][number mod 100], or nullptr when that lies outside the table (negative numbers,
// numbers from 1000, remainders from 20).
TParameters *FindParams(TParamsTable &Params, int EffectNumber);
const TParameters *FindParams(const TParamsTable &Params, int EffectNumber);

// Writes the names and defaults every registered effect declares into its record, overwriting current values.
// Records of numbers no effect declares are left alone.
void InitializeParameters(TParamsTable &Params);

// A slider position as the integer parameter an effect receives: the nearest integer, halves to even.
int SliderToParameter(double SliderValue);
