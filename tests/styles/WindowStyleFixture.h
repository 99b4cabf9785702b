// A window style of coloured parts for the frame painters and the form hooks.
#pragma once

#include "StyleFixture.h"
#include "styles/uSeStyleObjects.h"

template <class T> inline T* Part(TSeStyleObject* owner, const String& name, TSeKind kind, TSeAlign align, Integer size,
                           TColor color) {
    auto* o = new T(owner);
    o->SetName(name);
    o->SetKind(kind);
    o->SetAlign(align);
    if (align == saLeft || align == saRight) o->SetWidth(size);
    else o->SetHeight(size);
    o->SetColor(color);
    return o;
}

inline TSeSystemButton* Button(TSeStyleObject* owner, const String& name, TSeAction action) {
    auto* b = Part<TSeSystemButton>(owner, name, skSysButton, saRight, 18, clWhite);
    b->SetAction(action);
    b->SetWidth(18);
    b->SetHeight(18);
    b->Bitmap()->SetName(u"btn");
    b->Bitmap()->SetRect(TRect(0, 0, 18, 18));
    b->BitmapHot()->SetName(u"btnhot");
    b->BitmapHot()->SetRect(TRect(0, 0, 18, 18));
    b->BitmapPressed()->SetName(u"btndown");
    b->BitmapPressed()->SetRect(TRect(0, 0, 18, 18));
    return b;
}

// A window of coloured parts: a navy caption with a title and close and minimise buttons on the right, grey
// borders of 4 pixels and a light client.
inline void BuildWindowStyle(TSeStyleSource& s, bool withClient = true) {
    s.Bitmaps()->Add(SolidBitmap(u"btn", 18, 18, Opaque(0xCC2222)));
    s.Bitmaps()->Add(SolidBitmap(u"btnhot", 18, 18, Opaque(0xFFCC00)));
    s.Bitmaps()->Add(SolidBitmap(u"btndown", 18, 18, Opaque(0x660000)));
    auto* form = new TSeActiveObject();
    form->SetName(u"Form");
    form->SetKind(skForm);
    form->SetBoundsRect(TRect(0, 0, 300, 200));
    auto* caption = Part<TSeStyleObject>(form, u"Caption", skCaption, saTop, 26, 0x800000);
    caption->SetDrawIfOwner(true);
    Button(caption, u"Close", sbaClose);
    Button(caption, u"Min", sbaMinimize);
    auto* title = Part<TSeTextObject>(caption, u"Title", skTitle, saClient, 0, clNone);
    title->Font()->SetColor(clWhite);
    Part<TSeStyleObject>(form, u"Left", skLeft, saLeft, 4, 0x808080);
    Part<TSeStyleObject>(form, u"Right", skRight, saRight, 4, 0x808080);
    Part<TSeStyleObject>(form, u"Bottom", skBottom, saBottom, 4, 0x808080);
    if (withClient) Part<TSeStyleObject>(form, u"Client", skClient, saClient, 0, 0xF0E0D0);
    s.Add(form);
    auto* tool = new TSeActiveObject();
    tool->SetName(u"ToolWindow");
    tool->SetBoundsRect(TRect(0, 0, 100, 100));
    auto* toolCaption = Part<TSeStyleObject>(tool, u"Caption", skCaption, saTop, 16, 0x004000);
    Button(toolCaption, u"SysMenu", sbaSysMenu)->SetAlign(saLeft);
    Part<TSeStyleObject>(tool, u"Client", skClient, saClient, 0, 0xFFFFFF);
    s.Add(tool);
    // As a style editor stores them: laid out at the design size.
    form->AligningAll();
    tool->AligningAll();
}

