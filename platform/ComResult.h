#pragma once
// Result codes of the object layer, with the values the platform published for them, so a code read in a
// log or a registry tool means what it meant there: success codes are 0 and up, failures have the top bit
// set. A method that tells how much it did (a context menu's number of commands) returns it as a success
// code.
#include <cstdint>
#include <string>

namespace tesser {

using HRESULT = std::int32_t;

constexpr HRESULT MakeFailure(std::uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeFailure(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeFailure(0x80004002);
inline constexpr HRESULT E_POINTER = MakeFailure(0x80004003);
inline constexpr HRESULT E_FAIL = MakeFailure(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeFailure(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = MakeFailure(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeFailure(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeFailure(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeFailure(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeFailure(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeFailure(0x800401F3);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeFailure(0x800401F9);
inline constexpr HRESULT SELFREG_E_CLASS = MakeFailure(0x80040201);
inline constexpr HRESULT DV_E_FORMATETC = MakeFailure(0x80040064);
inline constexpr HRESULT DV_E_LINDEX = MakeFailure(0x80040068);
inline constexpr HRESULT DV_E_TYMED = MakeFailure(0x80040069);
inline constexpr HRESULT DV_E_DVASPECT = MakeFailure(0x8004006B);
// The library file is missing or cannot be loaded (the platform's "module not found").
inline constexpr HRESULT E_MODULE_NOT_FOUND = MakeFailure(0x8007007E);
// The library holds no such entry point (the platform's "procedure not found").
inline constexpr HRESULT E_PROC_NOT_FOUND = MakeFailure(0x8007007F);

constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }
// The code part: what a success code counts.
constexpr std::uint16_t ResultCode(HRESULT result) { return static_cast<std::uint16_t>(result & 0xFFFF); }

// "0x80004005", as results are shown in messages.
std::string ResultHex(HRESULT result);

}  // namespace tesser
