#pragma once

// The settings of the small smart popup button an editor can show beside the
// item at its caret (a menu or a dialog opens from it), and the shortcut
// that clicks it.

#include <cstdint>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>

#include "Graphics.h"
#include "ShortCuts.h"

class TCustomRichDoc;
class TImageList;

// What a click on the button does, for the application's handler.
enum class TRDSmartPopupType : uint8_t { rdsptDropDown, rdsptShowDialog, rdsptSimple };
// The corner of the item the button stands at.
enum class TRDSmartPopupPosition : uint8_t { rdsppTopLeft, rdsppTopRight, rdsppBottomRight, rdsppBottomLeft };

class TRDSmartPopupProperties {
public:
    // Ctrl+Shift+Down.
    static constexpr TShortCut DefaultShortCut = 24616;

    TRDSmartPopupProperties() = default;
    TRDSmartPopupProperties(const TRDSmartPopupProperties&) = delete;
    TRDSmartPopupProperties& operator=(const TRDSmartPopupProperties&) = delete;

    // Every setting of source; Button and SmartPopupOwner stay.
    void Assign(const TRDSmartPopupProperties& source);

    // The colour and image setters repaint Button when there is one.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    TImageList* ImageList() const { return FImageList; }
    void SetImageList(TImageList* value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor HoverColor() const { return FHoverColor; }
    void SetHoverColor(TColor value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor value);
    TColor HoverLineColor() const { return FHoverLineColor; }
    void SetHoverLineColor(TColor value);
    // The menu (not owned); nil once it is destroyed.
    QMenu* Menu() const { return FMenu; }
    void SetMenu(QMenu* value) { FMenu = value; }
    // Copied into Button's tool tip.
    QString Hint() const { return FHint; }
    void SetHint(const QString& value);

    TShortCut ShortCut = DefaultShortCut;
    TRDSmartPopupType ButtonType = TRDSmartPopupType::rdsptDropDown;
    TRDSmartPopupPosition Position = TRDSmartPopupPosition::rdsppBottomRight;

    // The button showing these settings, or nil.
    QPointer<QAbstractButton> Button;
    // The control that owns the settings.
    TCustomRichDoc* SmartPopupOwner = nullptr;

private:
    void RepaintButton();

    int FImageIndex = 0;
    TImageList* FImageList = nullptr;
    TColor FColor = clWindow;
    TColor FHoverColor = clInfoBk;
    TColor FLineColor = clHighlight;
    TColor FHoverLineColor = clInfoText;
    QPointer<QMenu> FMenu;
    QString FHint;
};
