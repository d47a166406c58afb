/*
 * Holds the table of panel technologies and turns its rows into captions. The lookups by ordinal
 * go through PanelTypeInfo, which maps a bad ordinal to the unknown row, so the caption functions
 * accept stored values as they are. PanelTypeFromShortName goes the other way by searching the
 * names.
 */
#include "catalogue/panel_types.h"

namespace lumivex {

// Rows must stand in the order of TPanelType, because the ordinal is used as the index: a row
// inserted out of step would shift the meaning of those after it. Group names the family's head,
// which is the row that names itself; the head need not come first, as ptVA precedes its head
// ptMVA. Rows without a last field get a null OledKind, which is what marks them as not OLED.
const TPanelTypeInfo PanelTypes[PanelTypeCount] = {
    {ptUnknown, ptUnknown, "Unknown", "Unknown panel type", false},
    {ptTN, ptTN, "TN", "Twisted Nematic", false},
    {ptVA, ptMVA, "VA", "Vertical Alignment", true},
    {ptMVA, ptMVA, "MVA", "Multi-Domain Vertical Alignment", true},
    {ptP_MVA, ptMVA, "P-MVA", "Premium MVA", true},
    {ptS_MVA, ptMVA, "S-MVA", "Super MVA", true},
    {ptAMVA, ptMVA, "AMVA", "Advanced MVA", true},
    {ptAMVAP, ptMVA, "AMVA+", "Advanced MVA+", true},
    {ptPVA, ptPVA, "PVA", "Patterned Vertical Alignment", true},
    {ptS_PVA, ptPVA, "S-PVA", "Super PVA", true},
    {pt_cPVA, ptPVA, "cPVA", "Low-cost PVA", true},
    {ptA_PVA, ptPVA, "A-PVA", "Advanced PVA", true},
    {ptSVA, ptPVA, "SVA", "Modified PVA (no info)", true},
    {ptASVA, ptPVA, "ASVA", "Modified SVA (no info)", true},
    {ptSFT, ptIPS, "SFT", "Super Fine TFT (IPS)", true},
    {ptA_SFT, ptIPS, "A-SFT", "Advansed SFT (S-IPS)", true},
    {ptSA_SFT, ptIPS, "SA-SFT", "Super Advanced SFT (SA-IPS)", true},
    {ptUA_SFT, ptIPS, "UA-SFT", "Ultra Advanced SFT (UA-IPS)", true},
    {ptIPS, ptIPS, "IPS", "In Plane Switching", true},
    {ptS_IPS, ptIPS, "S-IPS", "Super IPS", true},
    {ptE_IPS, ptIPS, "E-IPS", "Enhanced IPS", true},
    {ptUA_IPS, ptIPS, "UA-IPS", "Ultra Advanced IPS", true},
    {ptDD_IPS, ptIPS, "DD-IPS", "Dual Domain IPS", true},
    {ptAS_IPS, ptIPS, "AS-IPS", "Advanced Super IPS", true},
    {ptA_TW_IPS, ptIPS, "A-TW-IPS", "Advanced True White IPS", true},
    {ptH_IPS, ptIPS, "H-IPS", "Horizontal IPS", true},
    {pt_e_IPS, ptIPS, "e-IPS", "Low-cost H-IPS", true},
    {ptUH_IPS, ptIPS, "UH-IPS", "Horizontal IPS II", true},
    {ptH2_IPS, ptIPS, "H2-IPS", "Horizontal IPS II", true},
    {ptS_IPSII, ptIPS, "S-IPS II", "Super IPS II", true},
    {ptP_IPS, ptIPS, "P-IPS", "Professional IPS", true},
    {pt_p_IPS, ptIPS, "p-IPS", "Performance IPS", true},
    {ptAH_IPS, ptIPS, "AH-IPS", "Advanced High Performance IPS", true},
    {ptAHVA, ptIPS, "AHVA", "Advanced Hyper-Viewing Angle", true},
    {ptADS_IPS, ptIPS, "ADS-IPS", "Modified IPS (no info)", true},
    {ptPLS, ptPLS, "PLS", "Plane to Line Switching", true},
    {ptS_PLS, ptPLS, "S-PLS", "Super PLS", true},
    {ptAD_PLS, ptPLS, "AD-PLS", "Advanced PLS", true},
    {ptWOLED, ptWOLED, "WOLED", "White OLED with colour filters", true, "WOLED"},
    {ptQD_OLED, ptWOLED, "QD-OLED", "Quantum-dot OLED", true, "QD-OLED"},
    {ptOtherOLED, ptWOLED, "OLED", "Another OLED panel", true, "other"},
};

const TPanelTypeInfo& PanelTypeInfo(int ordinal)
{
    // Both ends are checked: -1 and 41 give the unknown row, 40 is the last valid ordinal.
    return ordinal >= 0 && ordinal < PanelTypeCount ? PanelTypes[ordinal] : PanelTypes[ptUnknown];
}

QString PanelTypeCaption(int panelType, bool shortFirst)
{
    const TPanelTypeInfo& info = PanelTypeInfo(panelType);
    // Decided before shortFirst is looked at, so the order has no effect here.
    if (info.Oled())
        return QStringLiteral("OLED (%1)").arg(QString::fromUtf8(info.OledKind));
    const QString shortName = QString::fromUtf8(info.ShortName);
    const QString description = QString::fromUtf8(info.Description);
    // For ptVA this gives "VA (Vertical Alignment)" with shortFirst, else "Vertical Alignment
    // (VA)".
    return QStringLiteral("%1 (%2)").arg(shortFirst ? shortName : description, shortFirst ? description : shortName);
}

QString PanelGroupCaption(int groupHead)
{
    // The head of this family is itself one kind, so the general caption would title the whole
    // group "OLED (WOLED)".
    if (OledPanel(groupHead))
        return QStringLiteral("Organic Light-Emitting Diode (OLED)");
    return PanelTypeCaption(groupHead, false);
}

TPanelType PanelTypeFromShortName(const QString& shortName)
{
    // The comparison must stay case-sensitive: "E-IPS" and "e-IPS" are different types, as are
    // "P-IPS" and "p-IPS".
    for (const TPanelTypeInfo& info : PanelTypes)
        if (shortName == QLatin1String(info.ShortName))
            return info.PanelType;
    return ptUnknown;
}

} // namespace lumivex
