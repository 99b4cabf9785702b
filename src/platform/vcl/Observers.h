// Live-binding observers of a control: a binding attaches an observer under a link id; the control asks its
// observers before and after it changes what it shows. A link id has at most one observer when it is single
// cast (the edit links), any number otherwise (the position link). A control without observers asks nobody.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace TObserverMapping {
constexpr Integer EditLinkID = 1, EditGridLinkID = 2, PositionLinkID = 3;
}

class IObserver : public IInterface {
public:
    QX_INTERFACE_ID("{791FB55B-A06A-4177-9FEB-93E4ABB1BA7E}")
    virtual bool GetActive() = 0;
};

// A binding that edits the value the control shows.
class IEditLinkObserver : public IObserver {
public:
    QX_INTERFACE_ID("{813DBD0B-6206-4941-89D0-E62E038D2DAA}")
    virtual bool IsEditing() = 0;
    // Writes the control's value to the bound source (may fail).
    virtual void Update() = 0;
    // Gives the control the source's value again.
    virtual void Reset() = 0;
    // Asks to start editing: whether the control may change the value.
    virtual bool Edit() = 0;
    virtual void Modified() = 0;
    virtual bool IsValidChar(Char AKey) = 0;
};

// The edit link of a grid: the grid tells it which column is current and has a toggle for it.
class IEditGridLinkObserver : public IEditLinkObserver {
public:
    QX_INTERFACE_ID("{6EF49827-9F83-4087-B8C9-F6B421A83D5B}")
    virtual void SetOnObserverToggle(std::function<void(bool)> AHandler) = 0;
    virtual void SetOnObserverCurrent(std::function<Integer()> AProvider) = 0;
};

// A binding that follows the control's current row.
class IPositionLinkObserver : public IObserver {
public:
    QX_INTERFACE_ID("{18129EF3-94D2-47A4-8617-F09B3E778256}")
    virtual void PosChanging() = 0;
    virtual void PosChanged() = 0;
};

class EObserverException : public Exception {
public:
    using Exception::Exception;
};

class TObservers {
public:
    // Whether the control takes observers of a link id, and what it does when one comes.
    std::function<bool(Integer)> OnCanObserve;
    std::function<void(Integer, const IPtr<IObserver>&)> OnObserverAdded;

    bool CanObserve(Integer AID) const { return OnCanObserve && OnCanObserve(AID); }
    // Refuses a link id the control does not take, and a second observer of a single-cast link.
    void AddObserver(Integer AID, const IPtr<IObserver>& AObserver);
    void RemoveObserver(Integer AID, const IPtr<IObserver>& AObserver);
    // Observed: an active observer is attached under the id.
    bool IsObserving(Integer AID) const;
    IPtr<IObserver> GetSingleCastObserver(Integer AID) const;
    std::vector<IPtr<IObserver>> GetMultiCastObserver(Integer AID) const;

private:
    std::map<Integer, std::vector<IPtr<IObserver>>> fObservers;
};
