// INTERNAL to the platform layer: QueryInterface, AddRef and Release of the
// layer's COM objects (DirectDraw, its surfaces and palettes, DirectInput
// and its devices, DirectSound and its buffers), written once.
//
// Counting follows the system and Wine: each interface keeps a count of its
// own. An object with one interface (or a chain of interfaces that share one
// pointer, such as IDirectInputDeviceA and IDirectInputDevice2A) has one
// count; an object behind several interface pointers (DirectDraw's
// IDirectDraw, IDirectDraw2 and IUnknown) has one per pointer and lives
// while any of them is above 0. QueryInterface counts on the interface it
// returns; a Release that would go below 0 is refused with 0.
#pragma once

#include <windows.h>

#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>

#include "desktop/calls_internal.h"

namespace kelm::platform::com {

// One interface's count of references.
class Counted {
 public:
  explicit Counted(ULONG initial) : refs_(initial) {}
  // A reference the layer itself hands out (QueryInterface, GetAttachedSurface).
  ULONG Retain() { return ++refs_; }
  ULONG references() const { return refs_; }

 protected:
  // The count after one reference went; nothing below 0.
  ULONG Drop() {
    ULONG now = refs_.load();
    while (now > 0 && !refs_.compare_exchange_weak(now, now - 1)) {
    }
    return now > 0 ? now - 1 : 0;
  }

 private:
  std::atomic<ULONG> refs_;
};

// What QueryInterface found: the interface pointer and the count it counts on.
struct Found {
  void* pointer = nullptr;
  Counted* counted = nullptr;
};

// The IUnknown methods of `Interface`, traced as "<traceName>::<method>"
// (not at all without a name), answering a null result pointer with
// `noPointer`. A class says what it answers for with Answers, or with Find
// when some interfaces are other pointers, and what the end of its last
// reference does with Unreferenced (it is deleted unless it says otherwise).
template <class Interface>
class Object : public Interface, public Counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) final {
    if (auto fault = Enter("QueryInterface", {out})) return Injected<HRESULT>(*fault);
    if (!out) return noPointer_;
    const Found found = Find(iid);
    *out = found.pointer;
    if (!found.pointer) return E_NOINTERFACE;
    found.counted->Retain();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() final {
    if (auto fault = Enter("AddRef", {})) return Injected<ULONG>(*fault);
    return Retain();
  }
  ULONG STDMETHODCALLTYPE Release() final {
    if (auto fault = Enter("Release", {})) return Injected<ULONG>(*fault);
    if (references() == 0) return 0;
    const ULONG left = Drop();
    if (left == 0) Unreferenced();
    return left;
  }

  virtual ~Object() = default;

 protected:
  explicit Object(const char* traceName = nullptr, HRESULT noPointer = E_POINTER, ULONG initial = 1)
      : Counted(initial), traceName_(traceName), noPointer_(noPointer) {}

  // True for the interfaces besides IUnknown that this pointer stands for.
  virtual bool Answers(REFIID) const { return false; }
  virtual Found Find(REFIID iid) {
    if (iid == IID_IUnknown || Answers(iid)) return {static_cast<Interface*>(this), this};
    return {};
  }
  virtual void Unreferenced() { delete this; }

  // Traces a method of this interface and gives the failure armed for it.
  std::optional<Fault> Enter(const char* method, std::initializer_list<CallArg> args) const {
    if (!traceName_) return std::nullopt;
    return EnterCall((std::string(traceName_) + "::" + method).c_str(), args);
  }

 private:
  const char* const traceName_;
  const HRESULT noPointer_;
};

}  // namespace kelm::platform::com
