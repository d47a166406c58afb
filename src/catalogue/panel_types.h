#pragma once
// The panel technologies: the liquid-crystal ones and whether each is dark at rest, and the
// OLED ones, whose pixels wear instead of keeping a charge.
#include <QString>
#include <cstdint>

namespace lumivex {

enum TPanelType : std::uint8_t {
    ptUnknown, ptTN, ptVA, ptMVA, ptP_MVA, ptS_MVA, ptAMVA, ptAMVAP, ptPVA, ptS_PVA,
    pt_cPVA, ptA_PVA, ptSVA, ptASVA, ptSFT, ptA_SFT, ptSA_SFT, ptUA_SFT, ptIPS, ptS_IPS,
    ptE_IPS, ptUA_IPS, ptDD_IPS, ptAS_IPS, ptA_TW_IPS, ptH_IPS, pt_e_IPS, ptUH_IPS, ptH2_IPS, ptS_IPSII,
    ptP_IPS, pt_p_IPS, ptAH_IPS, ptAHVA, ptADS_IPS, ptPLS, ptS_PLS, ptAD_PLS, ptWOLED, ptQD_OLED,
    ptOtherOLED
};

constexpr int PanelTypeCount = 41;

struct TPanelTypeInfo {
    TPanelType PanelType;
    TPanelType Group; // the type heading the family
    const char* ShortName;
    const char* Description;
    bool NormallyBlack;
    // An OLED kind ("WOLED", "QD-OLED", "other"); none for a liquid-crystal type.
    const char* OledKind = nullptr;

    bool Oled() const { return OledKind != nullptr; }
};

extern const TPanelTypeInfo PanelTypes[PanelTypeCount];

// The row of a type. Stored data is read without range checks, so an ordinal beyond the
// table reads as ptUnknown instead of indexing past it.
const TPanelTypeInfo& PanelTypeInfo(int ordinal);
inline TPanelType CheckedPanelType(int ordinal) { return PanelTypeInfo(ordinal).PanelType; }

// "%s (%s)": short name first (TN (Twisted Nematic)) or description first. An OLED type is
// "OLED (WOLED)" either way.
QString PanelTypeCaption(int panelType, bool shortFirst);
// The heading of the family that this type heads: "Twisted Nematic (TN)".
QString PanelGroupCaption(int groupHead);
inline bool OledPanel(int ordinal) { return PanelTypeInfo(ordinal).Oled(); }

// The type whose short name this is (as the catalogue data names it), ptUnknown when none.
TPanelType PanelTypeFromShortName(const QString& shortName);

} // namespace lumivex
