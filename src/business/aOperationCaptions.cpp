/*
 * Keeps one process-wide list that maps an operation's GUID to its Slovak caption and answers
 * lookups from it. The rows sit in constant tables; initialisation creates the list, then the fill
 * routine walks the tables and passes each row through AddOperationCaption, which stores it under
 * the packed GUID. One table depends on the localization and the edition, the others are
 * registered whole. A lookup packs its GUID the same way and falls back to a placeholder when it
 * finds no text. A reference count sets the list's lifetime, from the first successful
 * initialisation to the matching last finalisation.
 */
#include "business/aOperationCaptions.h"

#include <memory>
#include <span>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/iZelvorSystem.h"

namespace {

// A row is a plain pair of a GUID and a pointer, so the tables can be constexpr and need no
// construction at run time. The pointer refers to a string literal, which lives as long as the
// program, so a row never has to own or release its text.
struct TCaptionRow {
    TGUID Guid;
    const char16_t* Caption;
};

// The names are packed GUIDs (digits and Latin capitals), so ignoring case needs no locale: the table is
// filled and searched line by line, and the locale's collation would make that slow.
class TOperationCaptionList : public TStringList {
public:
    // CompareText folds the case of ASCII letters only. That is enough for packed GUIDs, but a
    // name with accented letters would not match its other case here: "Á" and "á" would count as
    // different. Keep accented text in the values, where the captions are, and out of the names.
    Integer CompareStrings(const String& s1, const String& s2) const override { return CompareText(s1, s2); }
};

// Number of initialisations not yet matched by a finalisation. It becomes 1 only after the list is
// completely filled, so a positive count means a finished list. It is a plain int with no lock, so
// initialisation and finalisation must not run on several threads at once.
int gOperationCaptionsRefCount = 0;
// Owns the list and is null before the first initialisation, after the last finalisation and after
// a failed fill. The object behind it is a TOperationCaptionList; its CompareStrings is still
// reached through this base pointer because the method is virtual.
std::unique_ptr<TStringList> gCaptions;

// 1: general actions
constexpr TCaptionRow kGroup1[] = {
    {QxGuid("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}"), u"Zobraziť"},
    {QxGuid("{6AABC728-D35A-4DAE-81C7-AE03FB58E6C6}"), u"Použiť"},
    {QxGuid("{92579EC6-85DE-49F4-8F12-FFB99F2B230C}"), u"Vykonať/zrušiť uzávierku skladu"},
    {QxGuid("{AA07950C-BF96-4C39-8C0E-D7C2564B4692}"), u"Vystaviť"},
    {QxGuid("{25F710B8-6046-4D09-8D4F-0925F4C9E434}"), u"Spracovať"},
};

// 2: documents, accounting, revisions, scripts, B2B, approval and attachments
constexpr TCaptionRow kGroup2[] = {
    {QxGuid("{2141A86D-8185-4330-8C49-FE0406B41996}"), u"Spustiť"},
    {QxGuid("{7492C553-8004-416E-A662-07F53A3D4AA5}"), u"Opraviť"},
    {QxGuid("{853C304B-9B54-43F6-8D3E-ECC993361843}"), u"Tlačiť"},
    {QxGuid("{A2169880-AB0C-49A7-9F2E-CE13450568DF}"), u"Exportovať"},
    {QxGuid("{20F299B4-5B47-4515-87E6-7A7F58B407A4}"), u"Vymazať"},
    {QxGuid("{FF29BFCA-B8FC-4ED1-BDC9-F1293E123EC5}"), u"Pridať"},
    {QxGuid("{4A9CD1C9-4A89-4EF6-9DE2-ABF36EE9E369}"), u"Obnoviť"},
    {QxGuid("{7CD9DC85-283B-4355-BCE3-4410FFF83764}"), u"Zaúčtovať"},
    {QxGuid("{7E03156D-61EF-429D-B677-D3A3AE2ADBE7}"), u"Zrušiť zaúčtovanie"},
    {QxGuid("{ED731D3A-B60C-418D-B58F-F1D8023C1E99}"), u"Uzamknúť"},
    {QxGuid("{E124B039-BB2E-44BF-ADCE-C4044C9888B3}"), u"Odomknúť"},
    {QxGuid("{A86790AC-4C98-4672-9522-A80800B58B07}"), u"Stornovať"},
    {QxGuid("{0AF5EA14-2F8A-4755-B084-BA9E82FABEB1}"), u"Kopírovať"},
    {QxGuid("{3A3CC583-3EBD-4D82-8715-91D304543FF2}"), u"Importovať"},
    {QxGuid("{2F316D3A-6651-47B9-8CB4-B8F8A768D8D3}"), u"Zobraziť revízie"},
    {QxGuid("{913B712A-36D6-4887-9703-455B4C59455B}"), u"Obnoviť revíziu"},
    {QxGuid("{C97292EF-6147-4949-99B1-8164934275E6}"), u"Upraviť skript"},
    {QxGuid("{8515E9FA-ABDB-4FBA-AC85-A974307E68B1}"), u"Spustiť skript"},
    {QxGuid("{67B2BEA0-09D7-4E97-9B53-7CD04D53C2D3}"), u"Odoslať cez B2B"},
    {QxGuid("{5DE65108-365D-41C5-A87C-93733453D740}"), u"Prijať cez B2B"},
    {QxGuid("{253930D9-2AC0-4551-BF48-31E0C57DADF9}"), u"Odoslať e-mailom"},
    {QxGuid("{21CDDFDB-062D-411A-A104-4266DA6EE26F}"), u"Archivovať"},
    {QxGuid("{34CBAFD9-66A9-46C4-8DE4-18F24B111AF6}"), u"Vytvorenie platobného príkazu"},
    {QxGuid("{E57D7DE7-F74D-4951-8566-980E16E055DE}"), u"Generovanie žiadostí o platobné príkazy"},
    {QxGuid("{9F1F1261-EA64-4FC2-AB6A-40D37A94FB2E}"), u"Zmeniť číselný rad"},
    {QxGuid("{2E2FBED5-5F11-4926-A999-C97714A5D5AB}"), u"Zmeniť stav spracovania"},
    {QxGuid("{D8D3CF7F-8F52-4C56-8D87-D7ABBDB33F77}"), u"Vytvoriť nadväzný doklad"},
    {QxGuid("{C7D2D450-D55C-421D-AA63-CDFE063BBBCD}"), u"Zmeniť dátum účtovania"},
    {QxGuid("{63670713-4123-45F8-9D71-77778DE0EEAD}"), u"Zaúčtovať hromadne"},
    {QxGuid("{41550EB7-C457-4B52-A9CD-AAEA516A67F0}"), u"Preúčtovať"},
    {QxGuid("{241994CE-17D2-4701-A1BE-EBA198DA7FC1}"), u"Zmeniť účtovné obdobie"},
    {QxGuid("{ECE08A19-0099-4162-81AD-3A1D3E4ADB19}"), u"Zobraziť históriu zmien"},
    {QxGuid("{0E3FCE6C-7DE5-4BF6-B1F4-B20E8F6AF7A0}"), u"Opraviť doklad v uzavretom období"},
    {QxGuid("{60BCAD0F-A2C1-4747-9E87-6B0FD2AEFCD7}"), u"Zmeniť autora dokladu"},
    {QxGuid("{7ADE0B12-EEF4-4FB4-9321-83CC47489344}"), u"Podpísať elektronicky"},
    {QxGuid("{C3CFF4B1-3320-48C7-ABE9-2FBEEE1FED00}"), u"Overiť elektronický podpis"},
    {QxGuid("{4773E9C1-8E42-4C9A-B859-97D82AE739CD}"), u"Zmeniť kurz"},
    {QxGuid("{F82CFDE7-63B3-4194-B8FB-6B58D4E8E886}"), u"Prepočítať doklad"},
    {QxGuid("{29898A62-9B0B-44D7-A58C-B6567F67C244}"), u"Schváliť"},
    {QxGuid("{2ADCA0EB-E3C2-4D05-A160-14401A54EF70}"), u"Zamietnuť"},
    {QxGuid("{1C20DE69-849A-4E43-AC1E-D465720BA236}"), u"Zrušiť schválenie"},
    {QxGuid("{AA19DA33-7BBE-4B41-B6EC-EED576ECC582}"), u"Odoslať na schválenie"},
    {QxGuid("{0C220D76-48FB-4C51-B256-21D37D2A6520}"), u"Delegovať schvaľovanie"},
    {QxGuid("{C780A1AD-7212-49B3-8453-5DF4F19B4B47}"), u"Pridať prílohu"},
    {QxGuid("{C985D3CD-F50E-432A-BBDD-E384F9402835}"), u"Vymazať prílohu"},
    {QxGuid("{086192BF-B5E7-4F18-B6EB-AA1764404F7F}"), u"Zobraziť prílohu"},
    {QxGuid("{7E1807E0-A9A7-4002-A718-EDC418A39960}"), u"Upraviť prílohu"},
    {QxGuid("{DACB4EE4-95C0-4137-983A-0D233AC616D3}"), u"Uložiť prílohu na disk"},
    {QxGuid("{BB0B16F9-85BC-4E39-BA1B-E564421B6816}"), u"Zdieľať prílohu"},
};

// 3: server and web-interface access
constexpr TCaptionRow kGroup3[] = {
    {QxGuid("{DB8A9895-F3AC-4426-AE0F-339809B81E54}"), u"Vykonať"},
    {QxGuid("{C717599C-54B9-4AC7-A91D-282E5967B109}"), u"Zobraziť metadáta"},
    {QxGuid("{9B1E1ED7-A2B4-4AE4-BF08-1B242E42DF7A}"), u"Čítať údaje cez webové rozhranie"},
    {QxGuid("{2372C7CF-E637-4F2B-B85C-EB7582578858}"), u"Zapisovať údaje cez webové rozhranie"},
    {QxGuid("{23344C41-DC24-4D56-87E6-6B4BE8A4B4FD}"), u"Vymazať údaje cez webové rozhranie"},
    {QxGuid("{193056C0-38F8-4DFF-BBB1-67947065849B}"), u"ZELVOR dokumentácia"},
    {QxGuid("{5EC769CE-8735-4A79-A468-B2286F483688}"), u"Zobraziť dokumentáciu webového rozhrania"},
    {QxGuid("{8951E526-57AE-4690-87AE-0E92446C8287}"), u"Vystaviť prihlasovací token"},
    {QxGuid("{C0C6894E-6988-4426-AB0C-E51CB14B7394}"), u"Zrušiť prihlasovací token"},
    {QxGuid("{3898B820-B059-4E35-9421-3C90562CB281}"), u"Obnoviť prihlasovací token"},
    {QxGuid("{DF2A6409-EECD-4191-AD85-BC71D1B2D270}"), u"Zobraziť dynsql"},
    {QxGuid("{1CE755C3-9D7F-4072-977E-6DAC98A64DCB}"), u"Vykonať dynsql"},
    {QxGuid("{9B8ED6DF-6AB4-42CD-BC3C-6C9C9172A7B5}"), u"Zobraziť fond spojení"},
    {QxGuid("{9A49214D-1FD7-457F-86C5-551CD98A8F48}"), u"Vyprázdniť fond spojení"},
    {QxGuid("{F4DAD46C-7E94-42A2-98D6-725546B1F56B}"), u"Zobraziť relácie"},
    {QxGuid("{5ACE8F54-5D53-450A-A680-1567FFC74325}"), u"Ukončiť reláciu"},
    {QxGuid("{C04DC31F-7204-444F-B3F1-22450C52210B}"), u"Odhlásiť užívateľa zo servera"},
    {QxGuid("{992E4F0E-721A-4585-B7D6-9FB0A535AB2D}"), u"Získať"},
};

// 4: user-interface and document privileges
constexpr TCaptionRow kGroup4[] = {
    {QxGuid("{166BC90F-C632-4CB1-B64B-F318175D3C96}"), u"Vykonať inventúru"},
    {QxGuid("{D72606BA-59AF-47B2-B5E9-7D8CC79FE1C1}"), u"Zmeniť inventúrny stav"},
    {QxGuid("{4395D1D2-4192-4368-86A4-9D65E90C5B77}"), u"Uzavrieť inventúru"},
    {QxGuid("{69F4C900-98D6-4816-BDCD-95F0521AF243}"), u"Zobraziť nákupné ceny"},
    {QxGuid("{8DA8861A-CDE6-4CE8-9948-3C364CFB1E93}"), u"Meniť predajné ceny"},
    {QxGuid("{B74B8C3E-3F90-43D2-BF92-DD9CE7945F0F}"), u"Meniť nákupné ceny"},
    {QxGuid("{E8604958-6A9A-48B2-9949-673E56466248}"), u"Predávať pod nákupnú cenu"},
    {QxGuid("{D7D59740-3186-4994-9522-EEB112723FBE}"), u"Zmeniť cenu na doklade"},
    {QxGuid("{7350FA73-F142-4582-B9D7-CDD97730179B}"), u"Zmeniť zľavu na doklade"},
    {QxGuid("{7E50DFF9-82C2-4FA9-AAF9-18410C817A31}"), u"Prekročiť maximálnu zľavu"},
    {QxGuid("{9DC758B7-B78B-46EB-AF33-01736F97644D}"), u"Zobraziť marže"},
    {QxGuid("{4C3E432F-3A28-4679-B568-398E436827B7}"), u"Prepočítať cenníky"},
    {QxGuid("{01E8CF28-B93C-45CD-89EF-4DAE19B7CAD6}"), u"Nastaviť e-banking"},
    {QxGuid("{818B18D5-EE8A-41D1-9F8E-25F987BAD54B}"), u"Odoslať plat.príkaz e-bankingom"},
    {QxGuid("{34C9A485-3A17-48EC-9E8F-0C00959A422C}"), u"Prijať bank.výpis e-bankingom"},
    {QxGuid("{85AF3068-1BB3-4BB3-8DAC-6E6262ABAC6D}"), u"Zobraziť históriu e-bankingu"},
    {QxGuid("{E77031A5-3489-4453-9E2A-7F86F14D60A5}"), u"Použiť funkciu SQLSelect/QxSQLSelect"},
    {QxGuid("{29B20004-24C2-42D1-986E-CA092D48050C}"), u"Použiť funkciu SQLExecute/QxSQLExecute"},
    {QxGuid("{291D8680-F10B-4776-888E-4F4F747570F9}"), u"Použiť vlastné SQL v definíciách"},
    {QxGuid("{C514B726-C989-444B-92BF-7F56C291AE8F}"), u"Kopírovať zoznam do schránky / exportovať zoznam"},
    {QxGuid("{43D60150-1889-4CC2-BF56-935BDC5EF288}"), u"Tlačiť zoznam"},
    {QxGuid("{F5EF7996-EBEC-46AD-9600-B90AF674D87D}"), u"Exportovať zoznam do tabuľkového procesora"},
    {QxGuid("{9401B2A0-B2DE-4280-8B5E-B4CA80E82B2F}"), u"Ignorovať obmedzenie na strediská"},
    {QxGuid("{C08139D7-993D-4868-A7C3-F6848394F55B}"), u"Ignorovať obmedzenie na sklady"},
    {QxGuid("{4A2C91C5-E645-4B65-9231-78DC16833401}"), u"Ignorovať obmedzenie na pokladne"},
    {QxGuid("{5B4B5BF3-E3A8-4362-ADCA-6DA1DC5CC89D}"), u"Ignorovať obmedzenie na bankové účty"},
    {QxGuid("{9C1288B2-856D-4768-BADE-AE637CFBED6A}"), u"Ignorovať obmedzenie na číselné rady"},
    {QxGuid("{0D723AD1-7A20-4637-AC66-A3BA303C8D38}"), u"Ignorovať obmedzenie na zákazky"},
    {QxGuid("{89BD90EC-DEB2-4898-A609-80AA3E48DD08}"), u"Ignorovať obmedzenie na obchodné prípady"},
    {QxGuid("{8E89A34A-D2F6-42B1-BB20-7CD72BF93F6D}"), u"Ignorovať obmedzenie na projekty"},
    {QxGuid("{144E1AFF-3C9A-4F8C-B124-7B99167DE06A}"), u"Ignorovať obmedzenie na firmy"},
    {QxGuid("{C9306D79-851F-4E71-93C5-0B389527F386}"), u"Zobraziť stĺpec s nákupnou cenou"},
    {QxGuid("{ACE53A16-18FB-4B8B-8DE4-08C8AEFC26EA}"), u"Zobraziť stĺpec so ziskom"},
    {QxGuid("{8241C25D-88E8-4362-B0D3-796376F1A31D}"), u"Upraviť rozloženie stĺpcov"},
    {QxGuid("{E5E7DF6B-6062-48F0-9ED2-3E71572EBC54}"), u"Uložiť rozloženie stĺpcov pre všetkých užívateľov"},
    {QxGuid("{88032780-13E0-4B3C-9C19-C62A208AD58D}"), u"Meniť termín splatnosti"},
    {QxGuid("{E118B547-75C5-4255-BE81-5196AE5A8676}"), u"Meniť termín dodania"},
    {QxGuid("{8B7D7E33-77B8-469E-BCFB-5BAFE33E3214}"), u"Prekročiť termín rezervácie"},
    {QxGuid("{A576BD3A-0349-499F-B792-404D7011EFFB}"), u"Zadávať doklady po termíne"},
    {QxGuid("{683B085C-F787-40C5-B466-B4E54C58CB15}"), u"Umiestniť aktivitu CRM do kalendára iného užívateľa"},
    {QxGuid("{763AC4C7-27D7-44BE-B2CB-E787215B8148}"), u"Presunúť aktivitu CRM iného užívateľa"},
    {QxGuid("{2D09AE91-43DA-4F47-96D8-9D8029352DB1}"), u"Meniť riešiteľa aktivity CRM"},
    {QxGuid("{C406BC11-AFA1-4048-9B56-C7CFAA5783A5}"), u"Vytvárať varianty vstupných formulárov"},
    {QxGuid("{4353D408-61FA-4133-A8B1-067749A868FF}"), u"Meniť varianty vstupných formulárov"},
    {QxGuid("{1F898536-6D5C-4EFB-AAEE-593E12BDC584}"), u"Vymazať varianty vstupných formulárov"},
    {QxGuid("{4EC858D1-7146-484F-AF61-5C0C7242E88E}"), u"Nastaviť predvolený variant vstupného formulára"},
    {QxGuid("{693FBE24-E75C-443F-AA62-E63185551CAF}"), u"Zdieľať varianty vstupných formulárov"},
    {QxGuid("{6C1CE6DF-96A2-462F-BDB1-A92930DA81CB}"), u"Vytvárať párovacie skupiny"},
    {QxGuid("{077F9FC4-82E3-4078-AF2B-2B0AEC48F1B9}"), u"Meniť párovacie skupiny"},
    {QxGuid("{3620BD1E-AE19-466A-B192-7FC0B11E96A6}"), u"Vymazať párovacie skupiny"},
    {QxGuid("{EAA9A594-24BF-45A8-BBE2-CFA79068E696}"), u"Zobraziť chránené osobné údaje"},
    {QxGuid("{3522549F-F00E-4C4E-8D29-418A489B0A47}"), u"Meniť chránené osobné údaje"},
    {QxGuid("{DDB7412B-5A9E-47CF-A6A1-BB2E52137A62}"), u"Anonymizovať osobné údaje"},
    {QxGuid("{3FBB181B-3643-4FD9-99B8-2E09BCCC81F6}"), u"Exportovať osobné údaje"},
    {QxGuid("{A1A3B9DA-E3B4-48F1-8542-D29CA9CD0819}"), u"Spravovať súhlasy so spracovaním osobných údajov"},
    {QxGuid("{A7D0D04B-9CC0-48B1-8A96-A577A1B0EF8F}"), u"Zobraziť záznamy o prístupe k osobným údajom"},
    {QxGuid("{AB7EA4A8-507E-4691-AFAD-B4BFDE7E1BFF}"), u"Vytvárať upomienky"},
    {QxGuid("{8323BB13-4B49-465F-B1C5-20D00A822A41}"), u"Odosielať upomienky"},
    {QxGuid("{79CEBCBF-DDA4-4A22-BE2E-8CDA2957A47E}"), u"Vymazať upomienky"},
    {QxGuid("{68B2F482-1161-4AA9-A558-99E0FFD637D4}"), u"Meniť úroky z omeškania"},
    {QxGuid("{B999C4CB-1EC6-4F64-9CA7-4F140686415F}"), u"Spravovať procesy"},
    {QxGuid("{A3660C7E-3ECF-4852-9318-482CAA4141BF}"), u"Meniť stav procesu"},
    {QxGuid("{E9D67F07-22BB-4549-962B-8A6B75EEA9CD}"), u"Vrátiť stav procesu"},
    {QxGuid("{19AE3E59-F080-4A56-8AC3-1DAD978BF5B4}"), u"Priradiť riešiteľa procesu"},
    {QxGuid("{DA22FA10-F2AD-4BD7-A1FC-1FEDC2634181}"), u"Ukončiť proces"},
    {QxGuid("{911C2CB2-632B-425C-99C3-B1E6109D133A}"), u"Zrušiť proces"},
    {QxGuid("{87300915-3E25-419F-956C-4080A50306D9}"), u"Meniť definíciu procesu"},
    {QxGuid("{13F8F61B-FAE0-4B3D-A1C4-15BDC7129E71}"), u"Nesmie zadávať požiadavky na ZELVOR Helpdesk"},
    {QxGuid("{466EC7F6-B83E-4823-A32C-2F1CDE5267B9}"), u"Zobraziť požiadavky na ZELVOR Helpdesk ostatných užívateľov"},
    {QxGuid("{6D809126-0084-456E-BFC8-9281CD4BEB19}"), u"Meniť stav dokladu po uzávierke"},
    {QxGuid("{739D4ADD-E935-4874-8DA2-C0C69F46B6F8}"), u"Meniť uzamknuté doklady"},
    {QxGuid("{20423E80-C6E0-4BAB-B331-23CDBC34616D}"), u"Odomknúť účtovné obdobie"},
    {QxGuid("{DAC108DF-0247-4B07-A4F8-F5A50D9D0CC4}"), u"Doplnenie párovacích znakov pre saldokontný denník"},
    {QxGuid("{98202207-A100-4204-852F-2DB36B27CDA3}"), u"Doplnenie párovacích znakov pre saldokontný denník"},
    {QxGuid("{B5ED5CCD-0C2A-4D5F-A9F8-B5C123203401}"), u"Vyhradzovať užívateľa na nepoužitom čísle"},
    {QxGuid("{A5CD49C3-D82D-4DD5-96FE-01BEBC27646A}"), u"Vyhradzovať užívateľa na nepoužitom čísle"},
    {QxGuid("{78DFDEAC-F265-4956-AFED-CF68C055CAC2}"), u"Uvoľniť nepoužité číslo iného užívateľa"},
    {QxGuid("{333BA8F1-7AFA-4A1B-9024-E1B2C6F93D7A}"), u"Meniť predkontácie"},
    {QxGuid("{68CAD60F-D070-460C-B6CF-015D83D43FBC}"), u"Meniť účtový rozvrh"},
    {QxGuid("{9DD69145-E0EE-437C-B812-A74228D1A33D}"), u"Meniť kurzový lístok"},
    {QxGuid("{D687436D-9B1C-483B-80C9-2F0148D08CBD}"), u"Zmeniť užívateľa na doklade"},
    {QxGuid("{CE4BE422-76B0-4E04-937B-6BA56DA6BC9A}"), u"Umožniť hromadné zmeny \"Zamestnanec/Pracovník\""},
    {QxGuid("{A865B3EE-18B4-49CC-8C71-A4EE627BC5B7}"), u"Umožniť hromadné zmeny firiem"},
    {QxGuid("{4E33F7EC-09FD-438A-84CA-380ADD6B6CC1}"), u"Umožniť hromadné zmeny skladových kariet"},
    {QxGuid("{5F4EFD3D-DBBF-4986-BC17-F06EFD67636A}"), u"Umožniť hromadné zmeny dokladov"},
    {QxGuid("{197DF60F-6A31-4422-B000-F977DED23C4A}"), u"Automatické vyrovnanie platieb dokladu a použitie funkcie \"Doplatiť\""},
    {QxGuid("{4A07A802-1BA1-4ADE-B52F-BD0D4C485DE3}"), u"Vyrovnať doklad zápočtom"},
    {QxGuid("{57A96828-C6D9-42A9-96D1-321C834D01BF}"), u"Zobraziť saldo firmy"},
    {QxGuid("{771D290D-470F-4518-8CD7-45FB038A86DD}"), u"Prekročiť úverový limit firmy"},
};

// 5: fixed assets and depreciation
constexpr TCaptionRow kGroup5[] = {
    {QxGuid("{888E889D-C155-4653-A602-54CD7DB993B3}"), u"Zaradiť majetok do používania"},
    {QxGuid("{24E123A4-AB8A-4B93-B4F8-27BD632AE687}"), u"Vyradiť majetok"},
    {QxGuid("{560C3589-B810-4F96-8C50-D2A12511C8B4}"), u"Prerušiť odpisovanie"},
    {QxGuid("{39C15BA7-7780-4C23-90F7-5591D24B3E69}"), u"Zmeniť odpisový plán"},
    {QxGuid("{5DADBB7B-CEDD-4FE9-9790-0000CEEA5060}"), u"Vypočítať odpisy"},
    {QxGuid("{7033EC86-7BB4-43B6-95A6-CC2BAADB8408}"), u"Zaúčtovať odpisy"},
    {QxGuid("{65879683-5444-49D4-A1A2-72F72681B3C3}"), u"Zrušiť zaúčtovanie odpisov"},
    {QxGuid("{89E85A8F-EBA7-4950-BB15-AA789BD26670}"), u"Zaevidovať technické zhodnotenie majetku"},
    {QxGuid("{E4119507-764F-4656-9805-EEE1A0EE6CDF}"), u"Presunúť majetok"},
    {QxGuid("{8F582B12-F9A0-4D8D-8DE4-9CEECA7FEEE9}"), u"Zmeniť umiestnenie majetku"},
    {QxGuid("{E6C016AC-70ED-4D67-AD28-1ADB9A1C2816}"), u"Zmeniť zodpovednú osobu majetku"},
    {QxGuid("{7BE1831E-FA1B-42DC-9800-3A8EDCD6B13D}"), u"Preceniť majetok"},
    {QxGuid("{A7CA1C94-7D5D-4760-9BCC-A372EAB5F893}"), u"Oprava spôsobu rovnomerného odpisovania DNM"},
    {QxGuid("{F322ED70-13B5-4632-9410-A7BF487AF9F4}"), u"Zmeniť účtovnú odpisovú skupinu"},
    {QxGuid("{183D1A84-D533-4AA9-916A-CBCAFD924DB8}"), u"Zmeniť daňovú odpisovú skupinu"},
    {QxGuid("{8F9CE245-D2FF-43D7-A581-F3C60C3644C8}"), u"Povolenie zmeny daňovej odpisovej skupiny a percenta navýšenia odpisu v prvom roku v prípade zaúčtovaných odpisov"},
    {QxGuid("{8372C2DE-E4F1-47C2-AB6C-8313777D4D86}"), u"Povolenie prerušiť / zrušiť prerušenie daňových odpisov v prípade zaúčtovaných odpisov"},
};

// 6: cash register
constexpr TCaptionRow kGroup6[] = {
    {QxGuid("{1CC03778-CDD1-4CBE-B6B4-E78869AB9F2C}"), u"Spustiť pokladňu"},
};

// 7: payroll and the payment-order agenda
constexpr TCaptionRow kGroup7[] = {
    {QxGuid("{1248A72A-40EA-4C8B-9008-853C7C01F839}"), u"Vypočítať mzdy"},
    {QxGuid("{A48CFD0F-08B7-4749-A33D-8334F4B1A2CD}"), u"Uzavrieť mzdové obdobie"},
    {QxGuid("{14305AB5-0EB3-4DDD-AC44-3EC6CDE6E481}"), u"Vypočítať ročné zúčtovanie z ML"},
    {QxGuid("{E943E9AA-DAE4-46F2-8868-D2F863E1D694}"), u"Preniesť ročné zúčtovanie do ML"},
    {QxGuid("{7C48612E-0D97-4DA1-BAF9-5B696936B25E}"), u"Otvoriť mzdové obdobie"},
    {QxGuid("{D6B3D13E-D02C-4DE5-BFBF-83850F5FD957}"), u"Zaúčtovať mzdy"},
    {QxGuid("{9E1D8541-0472-44CE-9178-022555AB79D0}"), u"Vytvoriť výplatné pásky"},
    {QxGuid("{8AF178B6-141F-4998-988C-9DB97773E26C}"), u"Odoslať výplatné pásky e-mailom"},
    {QxGuid("{2080A2FA-7B00-44FC-9855-37C89B9369A8}"), u"Zobraziť mzdy všetkých zamestnancov"},
    {QxGuid("{AE194BCC-4B1C-441C-A291-DE271C31FE5C}"), u"Meniť mzdové údaje"},
    {QxGuid("{37A9A70E-A291-48F3-A971-3758CAAD688B}"), u"Generovať výkazy pre poisťovne"},
    {QxGuid("{84888212-2149-43CC-AD4F-E49188BF5148}"), u"Otvorenie agendy plat.príkazov"},
    {QxGuid("{C7765829-EF63-4DE6-9127-D97690FB491D}"), u"Odoslať platobné príkazy do banky"},
    {QxGuid("{9B20DBA1-4286-4AF5-A2BF-30503B620E6B}"), u"Zlúčiť platobné príkazy"},
    {QxGuid("{20574639-8539-4F58-B09D-950A64C211E4}"), u"Zrušiť platobný príkaz"},
    {QxGuid("{5D547153-92E4-4C4B-9607-7FD4AF7B7863}"), u"Vypočítať ročné zúčtovanie z ML"},
    {QxGuid("{FA87D938-4AF2-4096-9476-2C71BF08C7D4}"), u"Preniesť ročné zúčtovanie do ML"},
};

// 8: work records
constexpr TCaptionRow kGroup8[] = {
    {QxGuid("{936B8A3D-F1E5-465A-B629-B51FA1B93BE1}"), u"Meniť pracovné záznamy iných pracovníkov"},
};

// 9: production
constexpr TCaptionRow kGroup9[] = {
    {QxGuid("{AD80FC3D-DB52-483B-9A9B-F8966BA4928D}"), u"Schváliť"},
    {QxGuid("{C96160A7-F007-4202-A40D-61984198E3CB}"), u"Zrušiť schválenie"},
    {QxGuid("{F4196141-4814-41C5-B538-9D9E0C2D40C7}"), u"Uvoľniť do výroby"},
    {QxGuid("{B591F7FF-575D-4A50-903B-CDEDE0EAEB5C}"), u"Spustiť výrobu"},
    {QxGuid("{BB3FD0A0-02FE-4711-926E-1C1FB895921D}"), u"Pozastaviť výrobu"},
    {QxGuid("{634C19E9-0773-4DA7-9A1F-3EBAAE9DA895}"), u"Ukončiť výrobnú zákazku"},
    {QxGuid("{6CEB6D51-5F91-4DD7-B1DC-7CDAC40B9BA1}"), u"Znovu otvoriť výrobnú zákazku"},
    {QxGuid("{BA0E16C3-1A5D-487E-8ED9-13F53F8988D5}"), u"Zmeniť technologický postup"},
    {QxGuid("{0A897CB7-6A48-40BE-935B-BF981F470235}"), u"Zmeniť kusovník"},
    {QxGuid("{DCAFD51F-F82D-4971-84AA-5368C725E0C5}"), u"Rezervovať materiál"},
    {QxGuid("{6A56B177-91CA-40DE-B440-875DED1E9095}"), u"Zrušiť rezerváciu materiálu"},
    {QxGuid("{31D8A926-73A2-4D52-964A-73EC6E8E54C5}"), u"Vydať materiál do výroby"},
    {QxGuid("{2D8678B7-5031-4FA9-BD50-DE8F972895A7}"), u"Vrátiť materiál z výroby"},
    {QxGuid("{731F6F4F-83E2-4D2E-BCA0-142A4DFD7564}"), u"Odviesť výrobky"},
    {QxGuid("{C2516815-A239-4A63-8562-D3DE3E40CD6D}"), u"Zadať kooperáciu"},
    {QxGuid("{44415C43-8E0F-4FF0-827E-4772F5CBF20E}"), u"Zadať odvedenú prácu"},
    {QxGuid("{960D2DB8-0B02-4D91-8528-C6A357E24B25}"), u"Opraviť odvedenú prácu"},
    {QxGuid("{3EBBDAFF-5FF8-45D4-9464-B65EE4FCC059}"), u"Vymazať odvedenú prácu"},
    {QxGuid("{FE8D5972-4D95-43FD-9817-F1E7E589D62F}"), u"Prijať na sklad"},
    {QxGuid("{32972821-A655-4447-8391-3C80FA0F7DBC}"), u"Vypočítať kalkuláciu"},
    {QxGuid("{77660F2B-D641-4952-874A-A1A8327DAE2E}"), u"Zmeniť kalkuláciu"},
    {QxGuid("{38EB0E8D-F4E2-464F-9129-67F5E0375577}"), u"Zobraziť náklady výroby"},
    {QxGuid("{3EFCB0AA-6F2C-4BAF-9DCF-348D0033F393}"), u"Plánovať výrobu"},
    {QxGuid("{21809340-91F1-4217-AC8F-BA0C8E9D8EE8}"), u"Zmeniť plán výroby"},
    {QxGuid("{217F1C37-C3D1-44D4-B3F4-A4B49CEECCAA}"), u"Generovať výrobné zákazky"},
    {QxGuid("{B273A629-9D30-44C3-BB5C-01394FC2B289}"), u"Zlúčiť výrobné zákazky"},
    {QxGuid("{BFE7AF61-6F5B-4CFE-BE00-426CF72C1A8E}"), u"Rozdeliť výrobnú zákazku"},
    {QxGuid("{5EC438A8-0144-4E82-9F5A-13F42DDED5E6}"), u"Tlačiť sprievodky"},
    {QxGuid("{DA2775DA-3501-4833-8B70-64D96379F602}"), u"Evidovať nepodarky"},
    {QxGuid("{24520032-11FF-4FED-909C-BC2D319E7408}"), u"Zmeniť stav operácie"},
    {QxGuid("{3509FE4A-A713-4F5D-9877-A20E11C8B92A}"), u"Zadať operáciu offline"},
    {QxGuid("{BE806CF7-DE33-4390-911E-8E103BF66163}"), u"Meniť pracoviská"},
    {QxGuid("{D6034162-7E38-41EA-B1B7-0E2D371693DE}"), u"Meniť výrobné zdroje"},
    {QxGuid("{E28FD9B9-006F-4F4A-AB6D-C494DD5A8D96}"), u"Zobraziť genézu výroby"},
    {QxGuid("{34C7ABFA-7F66-47FD-8D2D-90E39F842EA2}"), u"Distribuovať materiál"},
    {QxGuid("{2B7C28FB-1EFF-483C-B1DF-ABDE75582C82}"), u"Uzavrieť výrobné obdobie"},
};

// 10: schedules, campaigns and number reservation
constexpr TCaptionRow kGroup10[] = {
    {QxGuid("{178AEF09-451D-4358-B6C3-4057453BC00E}"), u"Meniť harmonogramy"},
    {QxGuid("{F8C45899-3158-40AE-A34B-D61424D7956B}"), u"Spúšťať kampane"},
    {QxGuid("{A661E96B-8B6C-4185-B9AC-71D583D41B85}"), u"Vyhradzovať užívateľa na nepoužitom čísle"},
};

// 11: mail closing
constexpr TCaptionRow kGroup11[] = {
    {QxGuid("{F438E21C-7D4D-4877-963C-8764CC959296}"), u"Uzavrieť poštu"},
    {QxGuid("{58A7CCDD-D975-4489-96E0-D66D14480874}"), u"Zrušiť uzávierku pošty"},
};

// 12: page locks
constexpr TCaptionRow kGroup12[] = {
    {QxGuid("{F0F6FDBA-9AFE-4A24-B33A-FD43AD85B1E9}"), u"Zrušiť zámok stránky iného užívateľa"},
};

// 13: automation server and task queue
constexpr TCaptionRow kGroup13[] = {
    {QxGuid("{3A21C775-5919-43D6-96CC-295CA4086935}"), u"Spravovať automatizačný server"},
    {QxGuid("{E5CB58E5-2013-458C-B808-ECBDC032539C}"), u"Spravovať front úloh"},
    {QxGuid("{13C04D98-CE67-4743-BC97-AA8241843484}"), u"Zrušiť úlohu vo fronte"},
};

// 14: warehouse positions for rejects
constexpr TCaptionRow kGroup14[] = {
    {QxGuid("{8AB12186-9220-4ADD-BFB6-6CE8E3698985}"), u"Meniť skladové pozície pre nepodarky"},
};

// 15: fuel and tanks
constexpr TCaptionRow kGroup15[] = {
    {QxGuid("{CA623E11-CC8D-4330-AC89-41D28062A6A2}"), u"Meniť stavy nádrží pohonných hmôt"},
};

// 16: supplier approval
constexpr TCaptionRow kGroup16[] = {
    {QxGuid("{7A754C96-A6FA-4F34-844F-960AC1091854}"), u"Schváliť dodávateľa"},
    {QxGuid("{96726EA5-C9A2-4296-B102-E59FD11C9F05}"), u"Zrušiť schválenie dodávateľa"},
    {QxGuid("{2ADBEEDF-B709-4BDE-8960-A249B0C22A61}"), u"Meniť oblasti schvaľovania dodávateľov"},
};

// 17: capacity planning
constexpr TCaptionRow kGroup17[] = {
    {QxGuid("{5BC56611-5D7E-42D6-B382-7DC16A80CCD2}"), u"Plánovať kapacity"},
    {QxGuid("{89FF162F-0ED0-40AD-8A78-6B06E14FC990}"), u"Meniť kapacitný plán"},
    {QxGuid("{3D778462-23C4-478B-981C-4F63ABB0275F}"), u"Potvrdiť kapacitný plán"},
    {QxGuid("{F821592E-AE8B-410C-9C9F-E473E09EE64E}"), u"Zrušiť kapacitný plán"},
};

// 18: service and assembly sheets
constexpr TCaptionRow kGroup18[] = {
    {QxGuid("{5D8922F1-8B1D-4DD5-87CF-CEA6F2F041B7}"), u"Vytvoriť servisný list"},
    {QxGuid("{CD2E95CB-318A-4E9C-8CF7-B34B923BCC04}"), u"Opraviť servisný list"},
    {QxGuid("{A31244C2-8CC6-41E0-B28D-82C682A62448}"), u"Uzavrieť servisný list"},
    {QxGuid("{2BB48DFA-BAFC-41EA-B517-8EC9537087BC}"), u"Znovu otvoriť servisný list"},
    {QxGuid("{F6830BEA-A38A-42AC-933B-AFA45CB35CEE}"), u"Dispečing servisu"},
    {QxGuid("{D5000263-F929-4E30-A381-61559E45F167}"), u"Priradiť servisného technika"},
    {QxGuid("{50B30BFD-7B32-4C8C-99F0-AF4E6CDA3E5E}"), u"Zmeniť termín servisu"},
    {QxGuid("{539E3336-E759-4244-B7DA-1F2593D955C6}"), u"Vydať materiál na servis"},
    {QxGuid("{81ADD14E-94F5-4CCF-9E98-47B9D1ACDCAA}"), u"Vrátiť materiál zo servisu"},
    {QxGuid("{FA426F49-350D-478C-BF01-12668B8FBD83}"), u"Fakturovať servis"},
    {QxGuid("{84207BC4-8ACE-43B5-BF9C-36E5514D1630}"), u"Vytvoriť montážny list"},
    {QxGuid("{500AD84F-1D13-48A7-A162-11F9C9D07BCF}"), u"Opraviť montážny list"},
    {QxGuid("{919DBABA-736E-4D83-BDB5-5AAA9EF0ACA1}"), u"Uzavrieť montážny list"},
    {QxGuid("{844C4095-82DC-4F8C-8813-2D5CA7CA753F}"), u"Spravovať servisované objekty"},
    {QxGuid("{9BAF1D1F-9C7C-4D04-95AD-930B347D9435}"), u"Hromadná inventúra servisných skupín"},
    {QxGuid("{C8A8D272-908E-4548-9F1A-193B79CC39E8}"), u"Zadať servisné operácie"},
    {QxGuid("{25E4B862-1354-4534-AC0F-6370759F8B2A}"), u"Zobraziť náklady servisu"},
    {QxGuid("{4EDCAB6D-400E-44D0-B76C-7D6B5D24AE21}"), u"Meniť cenník servisu"},
    {QxGuid("{91F5E02C-0AA4-46C2-9608-F1B04C24405A}"), u"Tlačiť servisný protokol"},
    {QxGuid("{F8DF3C91-24B9-40C4-AD73-10739C26CCAA}"), u"Odoslať servisný protokol"},
    {QxGuid("{EB2B4897-954D-4C66-B4FE-E14E96823C63}"), u"Podpísať servisný protokol"},
    {QxGuid("{78B06F9A-988B-4D90-96D9-5AFFD2D600BD}"), u"Zrušiť servisný list"},
    {QxGuid("{318FC060-8B8D-43AF-ACC0-B55B13ADB37E}"), u"Prijať na sklad"},
};

// 19: worker synchronisation
constexpr TCaptionRow kGroup19[] = {
    {QxGuid("{B621A45B-6659-4ED8-A0D7-A20EE2FDE2A9}"), u"Synchronizovať pracovníkov"},
};

// One function for the rows of every table: a copy per table size, alike but for the size's type, was
// folded into one by GCC, which then measured the smaller tables by the largest one's type and warned of
// reads beyond them that never happen.
void Register(std::span<const TCaptionRow> ARows) {
    // Rows go in table order and an empty span registers nothing. Each caption pointer is turned
    // into a temporary String here, because AddOperationCaption takes a String reference. The list
    // must already exist when this loop runs, otherwise every row is silently dropped.
    for (const TCaptionRow& row : ARows) AddOperationCaption(row.Guid, row.Caption);
}

// Ends the fill for a localization that the switch in RegisterGroup5 does not handle. The noreturn
// mark is a promise to the compiler: RaiseAssertion has to leave by an exception or end the
// program, since running off the end of this function would be undefined behaviour.
[[noreturn]] void UnknownLocalizationInOperationCaptions(CFxLocalization::TKind AKind) {
    // The value may lie outside the named enumerators, for instance after a cast from a stored
    // number, so it is tested and printed as an int.
    const int kind = static_cast<int>(AKind);
    // KindCode is asked only for the values 0 to 2. Anything else is shown as its number, so a
    // kind of 7 yields the text "7" and the report itself does not depend on a code existing for
    // it.
    const String code = kind >= 0 && kind <= 2 ? CFxLocalization::KindCode(AKind) : IntToStr(kind);
    // The file and line expand at this spot, so the report points to this helper and not to the
    // switch that called it. The localization in the message is what tells the cases apart.
    RaiseAssertion(Format(u"Unknown national localization %0:s", {code}), __FILE__, __LINE__);
}

// These wrappers pass a whole table, and the span takes its length from the array type. A row
// added to such a table is therefore registered without any count to adjust; the table of group 5
// is the exception, because it is cut at fixed positions.
void RegisterGroup2() { Register(kGroup2); }
void RegisterGroup3() { Register(kGroup3); }
void RegisterGroup4() { Register(kGroup4); }

// The straight-line depreciation row exists only where that method can be corrected (Czech and Swiss
// legislation); the last two rows belong to every edition but Qz5.
void RegisterGroup5(CFxLocalization::TKind AKind, bool AIsQz5) {
    // Zero-based position of the straight-line correction row in kGroup5: rows 0 to 11 stand
    // before it. The index is not checked against the GUID, so inserting or removing a row above
    // it means changing this constant, or a different row becomes the one that depends on the
    // localization.
    constexpr size_t cStraightLineRow = 12;
    // Zero-based position of the first row that Qz5 leaves out, which is also the number of rows
    // before it. The table has 17 rows, so rows 15 and 16 are affected. This value must stay
    // greater than cStraightLineRow, because the unsigned subtraction below would otherwise wrap
    // to a huge length.
    constexpr size_t cEditionRows = 15;
    // A view of the table that copies nothing. The slices taken from it do not check their bounds,
    // so both constants above must stay within the table's length.
    const std::span<const TCaptionRow> rows(kGroup5);
    // Rows 0 to 11 are common to every localization and edition. They are already in the list when
    // the switch below rejects an unknown localization, which is one reason why a failed
    // initialisation has to throw the whole list away.
    Register(rows.first(cStraightLineRow));
    // Decides on a single row, number 12. The resulting totals for the group are 17 rows for Czech
    // or Swiss and 16 for Slovak, each lowered by two when the edition is Qz5.
    switch (AKind) {
    case CFxLocalization::lkCzech:
    case CFxLocalization::lkSwitzer:
        // A slice of length one, so only the correction row is added. It is registered at this
        // point, between the two common parts, to keep the rows in table order.
        Register(rows.subspan(cStraightLineRow, 1));
        break;
    case CFxLocalization::lkSlovak:
        // Slovak is listed although it adds nothing, so that it does not fall into the default
        // branch. A lookup of the correction row's GUID then gives the undefined caption, unless
        // somebody added one separately.
        break;
    default:
        // A localization added to the enumeration ends up here until it gets its own case, so the
        // choice about the correction row has to be made explicitly. No break is needed because
        // the call does not return.
        UnknownLocalizationInOperationCaptions(AKind);
    }
    // Continues just after the correction row and stops before the edition rows. With the present
    // constants this is offset 13 and length 15 - 12 - 1 = 2, that is rows 13 and 14. A new common
    // row placed here needs cEditionRows raised by one.
    Register(rows.subspan(cStraightLineRow + 1, cEditionRows - cStraightLineRow - 1));
    // Everything up to row 14 is in the list by now, so for Qz5 the early return leaves out just
    // the tail of the table.
    if (AIsQz5) return;
    // Without a length the slice runs to the end of the table. A row appended to kGroup5 is thus
    // treated as an edition row and will be absent from Qz5; a row meant for every edition belongs
    // above position 15.
    Register(rows.subspan(cEditionRows));
}

void RegisterGroup6() { Register(kGroup6); }
// This table holds two captions twice, each time under another GUID, for example "Vypočítať ročné
// zúčtovanie z ML". The GUID is the key and the caption is only display text, so rows with equal
// texts are separate operations and must not be merged.
void RegisterGroup7() { Register(kGroup7); }
void RegisterGroup8() { Register(kGroup8); }
// Some captions here also occur in group 2, such as "Schváliť" and "Zrušiť schválenie". Because
// the GUIDs differ, both rows stay in the list and changing the text of one leaves the other as it
// was.
void RegisterGroup9() { Register(kGroup9); }
// The caption about reserving a user on an unused number stands here and twice in group 4, under
// three GUIDs. A change of that wording has to be made in all three rows to stay consistent.
void RegisterGroup10() { Register(kGroup10); }
void RegisterGroup11() { Register(kGroup11); }
void RegisterGroup12() { Register(kGroup12); }
void RegisterGroup13() { Register(kGroup13); }
void RegisterGroup14() { Register(kGroup14); }
void RegisterGroup15() { Register(kGroup15); }
void RegisterGroup16() { Register(kGroup16); }
void RegisterGroup17() { Register(kGroup17); }
// "Prijať na sklad" appears here as well as in group 9, so a search by caption could not tell the
// service operation from the production one. Code that needs a particular operation has to hold
// its GUID.
void RegisterGroup18() { Register(kGroup18); }
void RegisterGroup19() { Register(kGroup19); }

} // namespace

// The text is built on each call and does not come from the list, so it is available before
// initialisation and after finalisation too. GetOperationCaption returns it in place of an empty
// string.
String UndefinedOperationCaption() { return u"Nedefinované"; }

// Adds a caption to the running list, for the tables above as well as for outside callers. A call
// without a list is ignored without an error, so extra captions have to be added after
// initialisation, and they have to be added again once the list has been released and rebuilt.
void AddOperationCaption(const TGUID& AGuid, const String& ACaption) {
    // The packed form of the GUID is the name and the caption is the value. GetOperationCaption
    // must pack in the same way, or stored rows would no longer be found.
    if (gCaptions) gCaptions->SetValues(QRLGuid::Pack(AGuid), ACaption);
}

// Finds the caption by GUID and does not fail on an unknown one. After a normal initialisation the
// GUID of the first row in kGroup1 gives "Zobraziť"; before any initialisation the same call gives
// "Nedefinované".
String GetOperationCaption(const TGUID& AGuid) {
    String result;
    // Without a list the result simply stays empty and takes the same path as a GUID that has no
    // caption.
    if (gCaptions) result = gCaptions->Values(QRLGuid::Pack(AGuid));
    // An empty text stands for "not found", so an operation registered with an empty caption
    // cannot be told apart from an unregistered one; both show the placeholder.
    return result.empty() ? UndefinedOperationCaption() : result;
}

// Takes the localization and the edition from the running build. The overload with parameters does
// the work and lets a caller fill for another combination.
void FillOperationCaptions() { FillOperationCaptions(CFxLocalization::Kind(), QRLZelvorSystem::IsZELVORQZ5()); }

// Writes into the present list and does not clear it first. Filling for Slovak over an earlier
// Czech fill would therefore leave the straight-line correction row in place, so a change of
// localization or edition needs a new list. With no list the rows are dropped, yet an unknown
// localization is still reported.
void FillOperationCaptions(CFxLocalization::TKind AKind, bool AIsQz5) {
    Register(kGroup1);
    RegisterGroup2();
    RegisterGroup3();
    RegisterGroup4();
    // The one group that looks at the arguments and the one place where the fill checks the
    // localization. When it raises, groups 1 to 4 are already stored and groups 6 to 19 are not.
    RegisterGroup5(AKind, AIsQz5);
    RegisterGroup6();
    RegisterGroup7();
    RegisterGroup8();
    RegisterGroup9();
    RegisterGroup10();
    RegisterGroup11();
    RegisterGroup12();
    RegisterGroup13();
    RegisterGroup14();
    RegisterGroup15();
    RegisterGroup16();
    RegisterGroup17();
    RegisterGroup18();
    // A new table needs its own call in this sequence; defining the array alone does not put its
    // rows into the list.
    RegisterGroup19();
}

// Lends the list for reading and keeps ownership. The pointer is null while no list exists and
// dangles after the last finalisation, so callers should fetch it again and not store it beyond
// their own initialise and finalise pair.
const TStrings* OperationCaptions() { return gCaptions.get(); }

// The build's localization and edition are read on every call, even when the list already exists
// and the values end up unused.
void InitializeaOperationCaptions() {
    InitializeaOperationCaptions(CFxLocalization::Kind(), QRLZelvorSystem::IsZELVORQZ5());
}

// The first call decides the content. Later calls only raise the count and their arguments are
// ignored, so asking for Czech after a Slovak initialisation still leaves the Slovak list. Each
// successful call needs one finalisation.
void InitializeaOperationCaptions(CFxLocalization::TKind AKind, bool AIsQz5) {
    if (gOperationCaptionsRefCount > 0) {
        ++gOperationCaptionsRefCount;
        return;
    }
    // The list has to be in the global pointer before the fill starts, because AddOperationCaption
    // writes through that pointer and not through an argument.
    gCaptions = std::make_unique<TOperationCaptionList>();
    try {
        FillOperationCaptions(AKind, AIsQz5);
    } catch (...) {
        // Drops the partly filled list, so that lookups do not answer from half of the tables. The
        // count is still 0 here, which leaves the unit as it was before the call and lets a later
        // initialisation try again.
        gCaptions.reset();
        // Passes on the same exception, so the caller learns the cause. A call that ends this way
        // was not counted and must not be paired with a finalisation.
        throw;
    }
    // Set last, after the fill has succeeded. Counting earlier would make the next initialisation
    // take an incomplete or missing list for a finished one.
    gOperationCaptionsRefCount = 1;
}

void FinalizeaOperationCaptions() {
    // The test for zero comes first, so a surplus call returns without driving the count below
    // zero. After two initialisations the first finalisation lowers the count to 1 and returns,
    // the second reaches 0 and goes on to release the list, and a third stops at the zero test.
    if (gOperationCaptionsRefCount == 0 || --gOperationCaptionsRefCount > 0) return;
    // Destroys the list together with captions added from outside. From here on lookups return the
    // placeholder, until another initialisation builds a new list from the tables.
    gCaptions.reset();
}
