#pragma once
// A dialog made the first time it is asked for, so that the start does not
// pay for dialogs it may never show. One set explicitly (a test's own, or none) takes the
// place of the made one.
#include <functional>
#include <optional>
#include <utility>

namespace sw {

template <class T>
class TMadeOnFirstUse {
public:
    void Set(T* dialog) { fSet = dialog; }
    void SetMaker(std::function<T*()> make) { fMake = std::move(make); }
    T* Get() const {
        if (fSet) return *fSet;
        if (!fMade && fMake) fMade = fMake();
        return fMade;
    }

private:
    std::optional<T*> fSet;
    std::function<T*()> fMake;
    mutable T* fMade = nullptr;
};

}  // namespace sw
