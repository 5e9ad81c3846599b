// Language codes, the default language of the process and the name tables.
//
// A language is named by a two-letter code; its place in LANG_INDEX is the
// language index that selects a row of each name table. The tables are kept
// here as UTF-8 text, one line a language, and turned into the single-byte
// form the functions hand to the engine (ISO 8859-1, plus the Breton
// apostrophe U+2019 as the Windows-1252 byte 0x92) while compiling: a
// character outside that set does not compile.
#include "vexal/language.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// 29 codes of two characters, each followed by '-': code k starts at 3k.
constexpr char kCodes[] = "uk-de-fr-it-es-pt-nl-no-se-dk-fi-hu-ie-ee-is-al-va-v1-c1-s1-s2-w1-b1-b2-n1-za-fo-lu-w2-";
static_assert(sizeof kCodes == 3 * vx::kLanguages + 1);

// ------------------------------------------------ UTF-8 to table bytes
template <std::size_t N>
struct Latin1 {
    char s[N]{};
    consteval Latin1(const char (&u)[N]) {
        std::size_t o = 0;
        for (std::size_t i = 0; i + 1 < N;) {
            auto b = [&](std::size_t k) { return static_cast<unsigned char>(u[k]); };
            if (b(i) < 0x80) {
                s[o++] = u[i];
                i += 1;
            } else if ((b(i) == 0xC2 || b(i) == 0xC3) && i + 2 < N && (b(i + 1) & 0xC0) == 0x80) {
                s[o++] = static_cast<char>(((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F));
                i += 2;
            } else if (b(i) == 0xE2 && i + 3 < N && b(i + 1) == 0x80 && b(i + 2) == 0x99) {
                s[o++] = '\x92';  // U+2019, the Breton apostrophe, in Windows-1252
                i += 3;
            } else {
                throw "character outside the single-byte table set";  // stops compilation
            }
        }
    }
};
// The converted text lives in the template parameter object (static storage).
template <Latin1 S>
inline constexpr const char* latin1 = S.s;
#define L(text) latin1<text>

consteval int lang(const char (&code)[3]) {
    for (int k = 0; k < vx::kLanguages; ++k)
        if (kCodes[3 * k] == code[0] && kCodes[3 * k + 1] == code[1]) return k;
    throw "unknown language code";
}

template <std::size_t Cols>
using Row = std::array<const char*, Cols>;

template <std::size_t Rows, std::size_t Cols>
struct Flat {
    const char* v[Rows * Cols];
};

template <std::size_t Rows, std::size_t Cols>
consteval Flat<Rows, Cols> flatten(const Row<Cols> (&rows)[Rows]) {
    Flat<Rows, Cols> f{};
    for (std::size_t r = 0; r < Rows; ++r)
        for (std::size_t c = 0; c < Cols; ++c) f.v[r * Cols + c] = rows[r][c];
    return f;
}

// ------------------------------------------------------ weekday names
// Full names, Sunday first, in the order of LANG_INDEX.
constexpr Row<7> dow_rows[vx::kLanguages] = {
    /* uk */ {L("Sunday"), L("Monday"), L("Tuesday"), L("Wednesday"), L("Thursday"), L("Friday"), L("Saturday")},
    /* de */ {L("Sonntag"), L("Montag"), L("Dienstag"), L("Mittwoch"), L("Donnerstag"), L("Freitag"), L("Samstag")},
    /* fr */ {L("Dimanche"), L("Lundi"), L("Mardi"), L("Mercredi"), L("Jeudi"), L("Vendredi"), L("Samedi")},
    /* it */ {L("Domenica"), L("Lunedì"), L("Martedì"), L("Mercoledì"), L("Giovedì"), L("Venerdì"), L("Sabato")},
    /* es */ {L("Domingo"), L("Lunes"), L("Martes"), L("Miércoles"), L("Jueves"), L("Viernes"), L("Sábado")},
    /* pt */ {L("Domingo"), L("Segunda-feira"), L("Terça-feira"), L("Quarta-feira"), L("Quinta-feira"), L("Sexta-feira"), L("Sábado")},
    /* nl */ {L("Zondag"), L("Maandag"), L("Dinsdag"), L("Woensdag"), L("Donderdag"), L("Vrijdag"), L("Zaterdag")},
    /* no */ {L("Søndag"), L("Mandag"), L("Tirsdag"), L("Onsdag"), L("Torsdag"), L("Fredag"), L("Lørdag")},
    /* se */ {L("Söndag"), L("Måndag"), L("Tisdag"), L("Onsdag"), L("Torsdag"), L("Fredag"), L("Lördag")},
    /* dk */ {L("Søndag"), L("Mandag"), L("Tirsdag"), L("Onsdag"), L("Torsdag"), L("Fredag"), L("Lørdag")},
    /* fi */ {L("Sunnuntai"), L("Maanantai"), L("Tiistai"), L("Keskiviikko"), L("Torstai"), L("Perjantai"), L("Lauantai")},
    /* hu */ {L("Vasárnap"), L("Hétfõ"), L("Kedd"), L("Szerda"), L("Csütörtök"), L("Péntek"), L("Szombat")},
    /* ie */ {L("Dé Domhnaigh"), L("Dé Luain"), L("Dé Máirt"), L("Dé Céadaoin"), L("Déardaoin"), L("Dé hAoine"), L("Dé Sathairn")},
    /* ee */ {L("Pühapäev"), L("Esmaspäev"), L("Teisipäev"), L("Kolmapäev"), L("Neljapäev"), L("Reede"), L("Laupäev")},
    /* is */ {L("Sunnudagur"), L("Mánudagur"), L("Þriðjudagur"), L("Miðvikudagur"), L("Fimmtudagur"), L("Föstudagur"), L("Laugardagur")},
    /* al */ {L("e diel"), L("e hënë"), L("e martë"), L("e mërkurë"), L("e enjte"), L("e premte"), L("e shtunë")},
    /* va */ {L("Dies Solis"), L("Dies Lunae"), L("Dies Martis"), L("Dies Mercurii"), L("Dies Jovis"), L("Dies Veneris"), L("Dies Saturni")},
    /* v1 */ {L("Dominica"), L("Feria Secunda"), L("Feria Tertia"), L("Feria Quarta"), L("Feria Quinta"), L("Feria Sexta"), L("Sabbatum")},
    /* c1 */ {L("Diumenge"), L("Dilluns"), L("Dimarts"), L("Dimecres"), L("Dijous"), L("Divendres"), L("Dissabte")},
    /* s1 */ {L("Sunday"), L("Monanday"), L("Tysday"), L("Wadensday"), L("Fuirsday"), L("Friday"), L("Seturday")},
    /* s2 */ {L("Di-Dòmhnaich"), L("Di-Luain"), L("Di-Màirt"), L("Di-Ciadain"), L("Di-Ardaoin"), L("Di-Haoine"), L("Di-Sàthairne")},
    /* w1 */ {L("Dydd Sul"), L("Dydd Llun"), L("Dydd Mawrth"), L("Dydd Mercher"), L("Dydd Iau"), L("Dydd Gwener"), L("Dydd Sadwrn")},
    /* b1 */ {L("Disul"), L("Dilun"), L("Dimeurzh"), L("Dimerc’her"), L("Diriaou"), L("Digwener"), L("Disadorn")},
    /* b2 */ {L("igandea"), L("astelehena"), L("asteartea"), L("asteazkena"), L("osteguna"), L("ostirala"), L("larunbata")},
    /* n1 */ {L("Sundag"), L("Mandag"), L("Tysdag"), L("Onsdag"), L("Forsdag"), L("Fredag"), L("Laurdag")},
    /* za */ {L("Sondag"), L("Maandag"), L("Dinsdag"), L("Woensdag"), L("Donderdag"), L("Vrydag"), L("Saterdag")},
    /* fo */ {L("sunnudagur"), L("mánadagur"), L("týsdagur"), L("mikudagur"), L("hósdagur"), L("fríggjadagur"), L("leygardagur")},
    /* lu */ {L("Sonndeg"), L("Méindeg"), L("Dënschdeg"), L("Mëttwoch"), L("Donneschdeg"), L("Freideg"), L("Samschdeg")},
    /* w2 */ {L("dimenge"), L("londi"), L("mårdi"), L("mierkidi"), L("djudi"), L("vénrdi"), L("semdi")},
};

// Short names: nine languages have their own; every other row repeats the
// full names (the functions that print short names cut them).
struct ShortWeek {
    int lang;
    Row<7> names;
};
constexpr ShortWeek own_short_weeks[] = {
    {lang("uk"), {L("Sun"), L("Mon"), L("Tue"), L("Wed"), L("Thu"), L("Fri"), L("Sat")}},
    {lang("de"), {L("So."), L("Mo."), L("Di."), L("Mi."), L("Do."), L("Fr."), L("Sa.")}},
    {lang("fr"), {L("Dim"), L("Lun"), L("Mar"), L("Mer"), L("Jeu"), L("Ven"), L("Sam")}},
    {lang("it"), {L("Dom"), L("Lun"), L("Mar"), L("Mer"), L("Gio"), L("Ven"), L("Sab")}},
    {lang("es"), {L("Dom"), L("Lun"), L("Mar"), L("Miér"), L("Jue"), L("Viér"), L("Sáb")}},
    {lang("pt"), {L("Dom"), L("2ª"), L("3ª"), L("4ª"), L("5ª"), L("6ª"), L("Sáb")}},
    {lang("se"), {L("Sö"), L("Må"), L("Ti"), L("On"), L("To"), L("Fr"), L("Lö")}},
    {lang("dk"), {L("Søn"), L("Man"), L("Tir"), L("Ons"), L("Tor"), L("Fre"), L("Lør")}},
    {lang("fi"), {L("Su"), L("Ma"), L("Ti"), L("Ke"), L("To"), L("Pe"), L("La")}},
};

consteval Flat<vx::kLanguages, 7> make_dowshort() {
    Flat<vx::kLanguages, 7> f = flatten(dow_rows);
    for (const ShortWeek& w : own_short_weeks)
        for (int d = 0; d < 7; ++d) f.v[7 * w.lang + d] = w.names[d];
    return f;
}

// --------------------------------------------------------- month names
constexpr Row<12> month_rows[vx::kLanguages] = {
    /* uk */ {L("January"), L("February"), L("March"), L("April"), L("May"), L("June"), L("July"), L("August"), L("September"), L("October"), L("November"), L("December")},
    /* de */ {L("Januar"), L("Februar"), L("März"), L("April"), L("Mai"), L("Juni"), L("Juli"), L("August"), L("September"), L("Oktober"), L("November"), L("Dezember")},
    /* fr */ {L("Janvier"), L("Février"), L("Mars"), L("Avril"), L("Mai"), L("Juin"), L("Juillet"), L("Août"), L("Septembre"), L("Octobre"), L("Novembre"), L("Décembre")},
    /* it */ {L("Gennaio"), L("Febbraio"), L("Marzo"), L("Aprile"), L("Maggio"), L("Guigno"), L("Luglio"), L("Agosto"), L("Settembre"), L("Ottobre"), L("Novembre"), L("Dicembre")},
    /* es */ {L("Enero"), L("Febrero"), L("Marzo"), L("Abril"), L("Mayo"), L("Junio"), L("Julio"), L("Agosto"), L("Setiembre"), L("Octubre"), L("Noviembre"), L("Diciembre")},
    /* pt */ {L("Janeiro"), L("Fevereiro"), L("Março"), L("Abril"), L("Maio"), L("Junho"), L("Julho"), L("Agosto"), L("Setembro"), L("Outubro"), L("Novembro"), L("Dezembro")},
    /* nl */ {L("Januari"), L("Februari"), L("Maart"), L("April"), L("Mei"), L("Juni"), L("Juli"), L("Augustus"), L("September"), L("October"), L("November"), L("December")},
    /* no */ {L("Januar"), L("Februar"), L("Mars"), L("April"), L("Mai"), L("Juni"), L("Juli"), L("August"), L("September"), L("Oktober"), L("November"), L("Desember")},
    /* se */ {L("Januari"), L("Februari"), L("Mars"), L("April"), L("Maj"), L("Juni"), L("Juli"), L("Augusti"), L("September"), L("Oktober"), L("November"), L("December")},
    /* dk */ {L("Januar"), L("Februar"), L("Marts"), L("April"), L("Maj"), L("Juni"), L("Juli"), L("August"), L("September"), L("Oktober"), L("November"), L("December")},
    /* fi */ {L("Tammikuu"), L("Helmikuu"), L("Maaliskuu"), L("Huhtikuu"), L("Toukokuu"), L("Kesäkuu"), L("Heinäkuu"), L("Elokuu"), L("Syyskuu"), L("Lokakuu"), L("Marraskuu"), L("Joulukuu")},
    /* hu */ {L("Január"), L("Február"), L("Március"), L("Április"), L("Május"), L("Június"), L("Július"), L("Augusztus"), L("Szeptember"), L("Október"), L("November"), L("December")},
    /* ie */ {L("Enáir"), L("Feabhra"), L("An Márta"), L("An t-Aibreán"), L("An Bhealtaine"), L("An Meitheamh"), L("Iúil"), L("Lúnasa"), L("Meán Fómhair"), L("Deireadh Fómhair"), L("Samhain"), L("Nollaig")},
    /* ee */ {L("Jaanuar"), L("Veebruar"), L("Märts"), L("Aprill"), L("Mai"), L("Juuni"), L("Juuli"), L("August"), L("September"), L("Oktoober"), L("November"), L("Detsember")},
    /* is */ {L("janúar"), L("febrúar"), L("mars"), L("apríl"), L("maí"), L("júní"), L("júlí"), L("ágúst"), L("september"), L("október"), L("nóvember"), L("desember")},
    /* al */ {L("janar"), L("shkurt"), L("mars"), L("prill"), L("maj"), L("qershor"), L("korrik"), L("gusht"), L("shtator"), L("tetor"), L("nëntor"), L("dhjetor")},
    /* va */ {L("Ianuarius"), L("Februarius"), L("Martius"), L("Aprilis"), L("Maius"), L("Iunius"), L("Iulius"), L("Augustus"), L("September"), L("October"), L("November"), L("December")},
    /* v1 */ {L("Ianuarius"), L("Februarius"), L("Martius"), L("Aprilis"), L("Maius"), L("Iunius"), L("Iulius"), L("Augustus"), L("September"), L("October"), L("November"), L("December")},
    /* c1 */ {L("Gener"), L("Febrer"), L("Març"), L("Abril"), L("Maig"), L("Juny"), L("Juliol"), L("Agost"), L("Setembre"), L("Octubre"), L("Novembre"), L("Desembre")},
    /* s1 */ {L("Januar"), L("Februar"), L("Mairch"), L("Apryle"), L("Mey"), L("Juin"), L("Julie"), L("Augist"), L("September"), L("October"), L("November"), L("Dizember")},
    /* s2 */ {L("an Faoilteach"), L("an Gearran"), L("an Márt"), L("an Giblean"), L("an Ceitean"), L("an t-Òg-mhios"), L("an t-luchar"), L("an Lúnasdal"), L("an t-Sultain"), L("an Dàmhair"), L("an t-Samhain"), L("an Dúbhlachd")},
    /* w1 */ {L("Ionawr"), L("Chwefror"), L("Mawrth"), L("Ebrill"), L("Mai"), L("Mehefin"), L("Gorffennaf"), L("Awst"), L("Medi"), L("Hydref"), L("Tachwedd"), L("Rhagfyr")},
    /* b1 */ {L("Genver"), L("C'hwevrer"), L("Meurzh"), L("Ebrel"), L("Mae"), L("Mezheven"), L("Gouere"), L("Eost"), L("Gwengolo"), L("Here"), L("Miz Du"), L("Kerzu")},
    /* b2 */ {L("urtarrila"), L("otsaila"), L("martxoa"), L("apirila"), L("maiatza"), L("ekaina"), L("uztaila"), L("abuztua"), L("iraila"), L("urria"), L("azaroa"), L("abendua")},
    /* n1 */ {L("januar"), L("februar"), L("mars"), L("april"), L("mai"), L("juni"), L("juli"), L("august"), L("september"), L("oktober"), L("november"), L("desember")},
    /* za */ {L("Januarie"), L("Februarie"), L("Maart"), L("April"), L("Mei"), L("Junie"), L("Julie"), L("Augustus"), L("September"), L("Oktober"), L("November"), L("Desember")},
    /* fo */ {L("januar"), L("februar"), L("mars"), L("apríl"), L("mai"), L("juni"), L("juli"), L("august"), L("september"), L("oktober"), L("november"), L("desember")},
    /* lu */ {L("Januar"), L("Februar"), L("Mäerz"), L("Abrëll"), L("Mee"), L("Juni"), L("Juli"), L("August"), L("September"), L("Oktouber"), L("November"), L("Dezember")},
    /* w2 */ {L("djanvî"), L("fevrî"), L("måss"), L("avri"), L("may"), L("djun"), L("djulete"), L("awousse"), L("setimbe"), L("octôbe"), L("nôvimbe"), L("decimbe")},
};

// ----------------------------------------------------------- digit words
// Row 0 holds the bare characters; row k + 1 the words of language k for the
// digits 0 to 9 and the decimal separator. Luxembourgish has always lacked a
// word for zero here; it is "null", the word Luxembourgish uses.
constexpr Row<11> num_rows[vx::kLanguages + 1] = {
    /* -- */ {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "."},
    /* uk */ {L("zero"), L("one"), L("two"), L("three"), L("four"), L("five"), L("six"), L("seven"), L("eight"), L("nine"), L("dot")},
    /* de */ {L("null"), L("eins"), L("zwei"), L("drei"), L("vier"), L("fünf"), L("sechs"), L("sieben"), L("acht"), L("neun"), L("Komma")},
    /* fr */ {L("zéro"), L("un"), L("deux"), L("trois"), L("quatre"), L("cinq"), L("six"), L("sept"), L("huit"), L("neuf"), L("virgule")},
    /* it */ {L("zero"), L("uno"), L("due"), L("tre"), L("quattro"), L("cinque"), L("sei"), L("sette"), L("otto"), L("nove"), L("virgola")},
    /* es */ {L("cero"), L("uno"), L("dos"), L("tres"), L("cuatro"), L("cinco"), L("seis"), L("siete"), L("ocho"), L("nueve"), L("coma")},
    /* pt */ {L("zero"), L("um"), L("duas"), L("três"), L("quatro"), L("cinco"), L("seis"), L("sete"), L("oito"), L("nove"), L(",")},
    /* nl */ {L("nul"), L("een"), L("twee"), L("drie"), L("vier"), L("vijf"), L("zes"), L("zeven"), L("acht"), L("negen"), L(",")},
    /* no */ {L("null"), L("en"), L("to"), L("tre"), L("fire"), L("fem"), L("seks"), L("syv"), L("åtte"), L("ni"), L(",")},
    /* se */ {L("noll"), L("en"), L("två"), L("tre"), L("fyra"), L("fem"), L("sex"), L("sju"), L("åtta"), L("nio"), L(",")},
    /* dk */ {L("nul"), L("en"), L("to"), L("tre"), L("fire"), L("fem"), L("seks"), L("syv"), L("otte"), L("ni"), L(",")},
    /* fi */ {L("nolla"), L("yksi"), L("kaksi"), L("kolme"), L("neljä"), L("viisi"), L("kuusi"), L("seitsemän"), L("kahdeksan"), L("yhdeksän"), L(",")},
    /* hu */ {L("nulla"), L("egy"), L("ketto~"), L("három"), L("négy"), L("öt"), L("hat"), L("hét"), L("nyolc"), L("kilenc"), L(",")},
    /* ie */ {L("náid"), L("a haon"), L("a dó"), L("a trí"), L("a ceathair"), L("a cúig"), L("a sé"), L("a seacht"), L("a hocht"), L("a naoi"), L(",")},
    /* ee */ {L("null"), L("üks"), L("kaks"), L("kolm"), L("neli"), L("viis"), L("kuus"), L("seitse"), L("kaheksa"), L("üheksa"), L(",")},
    /* is */ {L("núll"), L("einn"), L("tveir"), L("þrír"), L("fjórir"), L("fimm"), L("sex"), L("sjö"), L("átta"), L("níu"), L(",")},
    /* al */ {L("zero"), L("një"), L("dy"), L("tre"), L("katër"), L("pesë"), L("gjashtë"), L("shtatë"), L("tetë"), L("nëntë"), L(",")},
    /* va */ {L("NVLLVS"), L("VNVS"), L("DVO"), L("TRES"), L("QVATTVOR"), L("QVINQVE"), L("SEX"), L("SEPTEM"), L("OCTO"), L("NOVEM"), L(",")},
    /* v1 */ {L("nullus"), L("unus"), L("duo"), L("tres"), L("quattuor"), L("quinque"), L("sex"), L("septem"), L("octo"), L("novem"), L(",")},
    /* c1 */ {L("zero"), L("un"), L("dos"), L("tres"), L("quatre"), L("cinc"), L("sis"), L("set"), L("vuit"), L("nou"), L(",")},
    /* s1 */ {L("nocht"), L("ane"), L("twa"), L("three"), L("fower"), L("five"), L("sax"), L("sieven"), L("aicht"), L("nine"), L(",")},
    /* s2 */ {L("neoni"), L("aon"), L("dhà"), L("trì"), L("ceithir"), L("còig"), L("sia"), L("seachd"), L("ochd"), L("naoi"), L(",")},
    /* w1 */ {L("dim"), L("un"), L("dau"), L("tri"), L("pedwar"), L("pump"), L("chwech"), L("saith"), L("wyth"), L("naw"), L(",")},
    /* b1 */ {L("mann"), L("unan"), L("daou"), L("tri"), L("pevar"), L("pemp"), L("c’hwec’h"), L("seizh"), L("eizh"), L("nav"), L(",")},
    /* b2 */ {L("zero"), L("bat"), L("bi"), L("hiru"), L("lau"), L("bost"), L("sei"), L("zazpi"), L("zortzi"), L("bederatzi"), L(",")},
    /* n1 */ {L("null"), L("ein"), L("to"), L("tri"), L("fire"), L("fem"), L("seks"), L("syv"), L("åtte"), L("ni"), L(",")},
    /* za */ {L("nul"), L("een"), L("twee"), L("drie"), L("vier"), L("vyf"), L("ses"), L("sewe"), L("agt"), L("nege"), L(",")},
    /* fo */ {L("null"), L("ein"), L("tveir"), L("tríggir"), L("fýra"), L("fimm"), L("seks"), L("sjey"), L("átta"), L("níggju"), L(",")},
    /* lu */ {L("null"), L("eent"), L("zwee"), L("dräi"), L("véier"), L("fënnef"), L("sechs"), L("siwen"), L("aacht"), L("néng"), L(",")},
    /* w2 */ {L("zérô"), L("onk"), L("deus"), L("troes"), L("cwate"), L("cénk"), L("shîjh"), L("set"), L("ût"), L("noûv"), L(",")},
};

#undef L

constexpr Flat<vx::kLanguages, 7> dow_flat = flatten(dow_rows);
constexpr Flat<vx::kLanguages, 7> dowshort_flat = make_dowshort();
constexpr Flat<vx::kLanguages, 12> month_flat = flatten(month_rows);
constexpr Flat<vx::kLanguages + 1, 11> num_flat = flatten(num_rows);

}  // namespace

VX_EXPORT const char* const LANG_INDEX = kCodes;

const char* const (&DOW)[203] = dow_flat.v;
const char* const (&DOWSHORT)[203] = dowshort_flat.v;
const char* const (&MONTH)[348] = month_flat.v;
const char* const (&NUM)[330] = num_flat.v;

// ------------------------------------------------------ language codes

VX_EXPORT int decode_language(const char* code) {
    // Only the first two bytes count; a shorter code ends at its terminator,
    // and nothing behind the terminator is read.
    if (code[0] == '\0' || code[1] == '\0') return -1;
    const char pair[3] = {static_cast<char>(code[0] | 0x20), static_cast<char>(code[1] | 0x20), '\0'};
    if (pair[0] == 'u' && pair[1] == 's') return 0;
    // The whole list is searched, separators included: "e-" finds "de-".
    const char* hit = std::strstr(LANG_INDEX, pair);
    return hit ? static_cast<int>((hit - LANG_INDEX) / 3) : -1;
}

namespace {

// The default language as the environment gives it: the first of LC_ALL,
// LC_TIME and LANG that is set and not empty; its first two characters when
// they occur in the code list as they stand (no case folding), else "us".
struct DefaultLanguage {
    char code[3] = {'u', 's', '\0'};

    DefaultLanguage() noexcept {
        const char* value = nullptr;
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
            value = std::getenv(name);
            if (value && *value) break;
            value = nullptr;
        }
        if (!value) return;
        char found[3] = {value[0], value[0] ? value[1] : '\0', '\0'};
        if (std::strstr(LANG_INDEX, found)) std::memcpy(code, found, sizeof code);
    }
};

}  // namespace

VX_EXPORT const char* intern_getlang(void) {
    // Read once per process; the first callers wait for the one that reads,
    // so nobody sees a half-written code.
    static const DefaultLanguage language;
    return language.code;
}
