#pragma once
// A flag set for the life of the object, then put back as it was (scopes nest).

namespace sw {

class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : fFlag(flag), fWas(flag) { fFlag = true; }
    ~TFlagScope() { fFlag = fWas; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& fFlag;
    bool fWas;
};

}  // namespace sw
