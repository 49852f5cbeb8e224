// The three exports of a driver library and its load/unload handler.
//
// A driver library serves one sensor family with one device class derived
// from TCustomInclinometerDevice. Its device.cpp ends with
//
//     TARVEL_DEFINE_DRIVER_LIBRARY(TMyDevice)
//
// which defines GetDeviceKind, GetDeviceObject and FreeDeviceObject (extern
// "C", undecorated, the only exported symbols) and the load/unload handler,
// called from DllMain on Windows and from constructor/destructor functions
// elsewhere.
#pragma once

#include <cstdint>

#include "device.h"

#if defined(_WIN32)
#define TARVEL_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define TARVEL_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Export names, as the program looks them up.
inline constexpr const char* kGetDeviceKindExport = "GetDeviceKind";
inline constexpr const char* kGetDeviceObjectExport = "GetDeviceObject";
inline constexpr const char* kFreeDeviceObjectExport = "FreeDeviceObject";

using TGetDeviceKindFunc = std::int32_t (*)();
using TGetDeviceObjectFunc = TCustomInclinometerDevice* (*)();
using TFreeDeviceObjectFunc = std::int32_t (*)();

enum class TLibraryEvent { leProcessAttach, leProcessDetach, leThreadAttach, leThreadDetach };

// Library-wide state of one driver library: the object GetDeviceObject made last.
template <class TDevice>
struct TDriverLibrary {
    static inline TCustomInclinometerDevice* LibraryDeviceObject = nullptr;

    static void LibraryEntryPoint(TLibraryEvent aReason) {
        switch (aReason) {
        case TLibraryEvent::leProcessAttach:
            TDevice::Init();
            LibraryDeviceObject = nullptr;
            break;
        case TLibraryEvent::leProcessDetach: {
            TCustomInclinometerDevice* object = LibraryDeviceObject;
            LibraryDeviceObject = nullptr;
            delete object;
            break;
        }
        case TLibraryEvent::leThreadAttach:
        case TLibraryEvent::leThreadDetach: break;
        }
    }

    // Every call makes a new object; an earlier one is neither reused nor freed.
    static TCustomInclinometerDevice* GetDeviceObject() {
        LibraryDeviceObject = new TDevice();
        return LibraryDeviceObject;
    }

    static std::int32_t FreeDeviceObject() {
        TCustomInclinometerDevice* object = LibraryDeviceObject;
        LibraryDeviceObject = nullptr;
        delete object;
        return 0;
    }
};

#if defined(_WIN32)
#include <windows.h>
#define TARVEL_DRIVER_ENTRY(TDevice)                                                                                \
    BOOL WINAPI DllMain(HINSTANCE, DWORD aReason, LPVOID) {                                                         \
        switch (aReason) {                                                                                          \
        case DLL_PROCESS_ATTACH: TDriverLibrary<TDevice>::LibraryEntryPoint(TLibraryEvent::leProcessAttach); break; \
        case DLL_PROCESS_DETACH: TDriverLibrary<TDevice>::LibraryEntryPoint(TLibraryEvent::leProcessDetach); break; \
        case DLL_THREAD_ATTACH: TDriverLibrary<TDevice>::LibraryEntryPoint(TLibraryEvent::leThreadAttach); break;   \
        case DLL_THREAD_DETACH: TDriverLibrary<TDevice>::LibraryEntryPoint(TLibraryEvent::leThreadDetach); break;   \
        }                                                                                                           \
        return TRUE;                                                                                                \
    }
#else
#define TARVEL_DRIVER_ENTRY(TDevice)                                                \
    __attribute__((constructor)) static void TarvelDriverLoaded() {                 \
        TDriverLibrary<TDevice>::LibraryEntryPoint(TLibraryEvent::leProcessAttach); \
    }                                                                               \
    __attribute__((destructor)) static void TarvelDriverUnloaded() {                \
        TDriverLibrary<TDevice>::LibraryEntryPoint(TLibraryEvent::leProcessDetach); \
    }
#endif

// The static copy of a family's classes that tests and tools link
// (tarvel_add_driver_objects) carries no exports and no load handler: several
// families, or the program itself, may sit in the same binary.
#if defined(TARVEL_DRIVER_OBJECTS)
#define TARVEL_DEFINE_DRIVER_LIBRARY(TDevice)
#else
#define TARVEL_DEFINE_DRIVER_LIBRARY(TDevice)                                                                    \
    TARVEL_DRIVER_EXPORT std::int32_t GetDeviceKind() { return static_cast<std::int32_t>(DeviceKind); }          \
    TARVEL_DRIVER_EXPORT TCustomInclinometerDevice* GetDeviceObject() {                                          \
        return TDriverLibrary<TDevice>::GetDeviceObject();                                                       \
    }                                                                                                            \
    TARVEL_DRIVER_EXPORT std::int32_t FreeDeviceObject() { return TDriverLibrary<TDevice>::FreeDeviceObject(); } \
    TARVEL_DRIVER_ENTRY(TDevice)
#endif
