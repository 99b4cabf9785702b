// Pins: the link between a part of a site (its menu, tool panel or status bar) and the place in a container
// that hosts it. Activating a pin carries the part over, deactivating it takes the part back.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

class TQxMainMenu;
class TQxContainerPinList;

// The framework's notice to a control that its window handle is about to be released.
constexpr Cardinal CM_QXRELEASEHANDLE = 11023;

class TQxCustomContainerPin : public TObject {
    QX_CLASS(TQxCustomContainerPin, TObject)
public:
    ~TQxCustomContainerPin() override;
    bool Active() const { return fActive; }
    void SetActive(bool Value);
    virtual void Reset();
    virtual bool ContainsObject(TObject* AObject);
    virtual bool ContainsControl(TControl* AControl);

protected:
    virtual void ActiveChanged(bool AActive) = 0;
    // Destructors of descendants call it, so that a destroyed active pin takes its part back.
    void ResetOnDestroy();

private:
    friend class TQxContainerPinList;
    bool fActive = false;
    bool fResetDone = false;
    TQxContainerPinList* fHolder = nullptr; // the list that holds the pin
};

// The pins of one container; itself a pin that activates all of them.
class TQxContainerPinList : public TQxCustomContainerPin {
    QX_CLASS(TQxContainerPinList, TQxCustomContainerPin)
public:
    explicit TQxContainerPinList(bool AAutoDelete);
    ~TQxContainerPinList() override;
    // Refuses nil, a pin held by a list already and a list that holds this one.
    Integer Add(TQxCustomContainerPin* APin);
    // Whether the pin is this list or one it holds, directly or through the lists it holds.
    bool Holds(const TQxCustomContainerPin* APin) const;
    // Takes the pin out without freeing it.
    void Release(TQxCustomContainerPin* APin);
    void Delete(Integer AIndex);
    void DeleteAll();
    Integer GetCount() const { return static_cast<Integer>(fPins.size()); }
    TQxCustomContainerPin* GetPin(Integer AIndex) const;
    void Reset() override;
    bool ContainsObject(TObject* AObject) override;
    bool ContainsControl(TControl* AControl) override;

protected:
    void ActiveChanged(bool AActive) override;

private:
    std::vector<TQxCustomContainerPin*> fPins;
    bool fAutoDelete;
    bool fDestroying = false;
};

class TQxPinWatch;

class TQxCustomMenuContainerPin : public TQxCustomContainerPin {
    QX_CLASS(TQxCustomMenuContainerPin, TQxCustomContainerPin)
public:
    explicit TQxCustomMenuContainerPin(TMenu* AHostMenu);
    ~TQxCustomMenuContainerPin() override;
    TMenu* HostMenu() const { return fHostMenu; }
    TMenu* Menu() const { return fMenu; }
    void SetMenu(TMenu* Value);
    void Reset() override;
    bool ContainsObject(TObject* AObject) override;

protected:
    TMenu* fHostMenu;
    TMenu* fMenu = nullptr;

private:
    std::unique_ptr<TQxPinWatch> fWatch;
};

// Merges the site's menu into a main menu of the framework.
class TQxMenuContainerPin : public TQxCustomMenuContainerPin {
    QX_CLASS(TQxMenuContainerPin, TQxCustomMenuContainerPin)
public:
    explicit TQxMenuContainerPin(TQxMainMenu* AHostMenu);
    ~TQxMenuContainerPin() override;

protected:
    void ActiveChanged(bool AActive) override;
};

// Re-parents the site's control into a host panel and back into its own parent.
class TQxControlContainerPin : public TQxCustomContainerPin {
    QX_CLASS(TQxControlContainerPin, TQxCustomContainerPin)
public:
    explicit TQxControlContainerPin(TWinControl* AHostControl);
    ~TQxControlContainerPin() override;
    TWinControl* HostControl() const { return fHostControl; }
    TControl* Control() const { return fControl; }
    void SetControl(TControl* Value);
    void Reset() override;
    bool ContainsObject(TObject* AObject) override;
    bool ContainsControl(TControl* AControl) override;

protected:
    void ActiveChanged(bool AActive) override;

private:
    TWinControl* fHostControl;
    TControl* fControl = nullptr;
    TWinControl* fParent = nullptr;
    std::unique_ptr<TQxPinWatch> fWatch;
};
