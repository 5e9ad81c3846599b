// The language codes, the default language and the name tables.
//
// The expected tables below are the published name lists, copied as they
// stand (UTF-8); the library's tables hold single-byte text, read back here
// through an independent Windows-1252 decoder.
#include "vexal/language.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Checks the library's weekday, month and digit-word tables against lists written here, then the
// lookup of language codes, then the default language of a process. For the tables, parse() turns
// a list into cells by code, codes() gives the row order, and utf8() converts the table bytes so
// that both sides compare as text. The default language is fixed at its first use, so probe()
// starts this program again with a chosen environment. The child runs one test, which prints a
// marked report, and probe() cuts that out of the output.
extern "C" char* oslanguage(void);
// The text returned here, like that of oslanguage, belongs to the caller, which releases it with
// free.
extern "C" char* cdowlong(const ISC_TIMESTAMP*);

namespace {

// ------------------------------------------------------------- expected

const char* const kDow = R"(
| uk | Sunday | Monday | Tuesday | Wednesday | Thursday | Friday | Saturday |
| de | Sonntag | Montag | Dienstag | Mittwoch | Donnerstag | Freitag | Samstag |
| fr | Dimanche | Lundi | Mardi | Mercredi | Jeudi | Vendredi | Samedi |
| it | Domenica | Lunedì | Martedì | Mercoledì | Giovedì | Venerdì | Sabato |
| es | Domingo | Lunes | Martes | Miércoles | Jueves | Viernes | Sábado |
| pt | Domingo | Segunda-feira | Terça-feira | Quarta-feira | Quinta-feira | Sexta-feira | Sábado |
| nl | Zondag | Maandag | Dinsdag | Woensdag | Donderdag | Vrijdag | Zaterdag |
| no | Søndag | Mandag | Tirsdag | Onsdag | Torsdag | Fredag | Lørdag |
| se | Söndag | Måndag | Tisdag | Onsdag | Torsdag | Fredag | Lördag |
| dk | Søndag | Mandag | Tirsdag | Onsdag | Torsdag | Fredag | Lørdag |
| fi | Sunnuntai | Maanantai | Tiistai | Keskiviikko | Torstai | Perjantai | Lauantai |
| hu | Vasárnap | Hétfõ | Kedd | Szerda | Csütörtök | Péntek | Szombat |
| ie | Dé Domhnaigh | Dé Luain | Dé Máirt | Dé Céadaoin | Déardaoin | Dé hAoine | Dé Sathairn |
| ee | Pühapäev | Esmaspäev | Teisipäev | Kolmapäev | Neljapäev | Reede | Laupäev |
| is | Sunnudagur | Mánudagur | Þriðjudagur | Miðvikudagur | Fimmtudagur | Föstudagur | Laugardagur |
| al | e diel | e hënë | e martë | e mërkurë | e enjte | e premte | e shtunë |
| va | Dies Solis | Dies Lunae | Dies Martis | Dies Mercurii | Dies Jovis | Dies Veneris | Dies Saturni |
| v1 | Dominica | Feria Secunda | Feria Tertia | Feria Quarta | Feria Quinta | Feria Sexta | Sabbatum |
| c1 | Diumenge | Dilluns | Dimarts | Dimecres | Dijous | Divendres | Dissabte |
| s1 | Sunday | Monanday | Tysday | Wadensday | Fuirsday | Friday | Seturday |
| s2 | Di-Dòmhnaich | Di-Luain | Di-Màirt | Di-Ciadain | Di-Ardaoin | Di-Haoine | Di-Sàthairne |
| w1 | Dydd Sul | Dydd Llun | Dydd Mawrth | Dydd Mercher | Dydd Iau | Dydd Gwener | Dydd Sadwrn |
| b1 | Disul | Dilun | Dimeurzh | Dimerc’her | Diriaou | Digwener | Disadorn |
| b2 | igandea | astelehena | asteartea | asteazkena | osteguna | ostirala | larunbata |
| n1 | Sundag | Mandag | Tysdag | Onsdag | Forsdag | Fredag | Laurdag |
| za | Sondag | Maandag | Dinsdag | Woensdag | Donderdag | Vrydag | Saterdag |
| fo | sunnudagur | mánadagur | týsdagur | mikudagur | hósdagur | fríggjadagur | leygardagur |
| lu | Sonndeg | Méindeg | Dënschdeg | Mëttwoch | Donneschdeg | Freideg | Samschdeg |
| w2 | dimenge | londi | mårdi | mierkidi | djudi | vénrdi | semdi |
)";

// Holds just the languages with short names of their own. For a code missing here the weekday test
// expects DOWSHORT to repeat the full names, so a row belongs here only when the library's row
// differs from them.
const char* const kDowShortOwn = R"(
| uk | Sun | Mon | Tue | Wed | Thu | Fri | Sat |
| de | So. | Mo. | Di. | Mi. | Do. | Fr. | Sa. |
| fr | Dim | Lun | Mar | Mer | Jeu | Ven | Sam |
| it | Dom | Lun | Mar | Mer | Gio | Ven | Sab |
| es | Dom | Lun | Mar | Miér | Jue | Viér | Sáb |
| pt | Dom | 2ª | 3ª | 4ª | 5ª | 6ª | Sáb |
| se | Sö | Må | Ti | On | To | Fr | Lö |
| dk | Søn | Man | Tir | Ons | Tor | Fre | Lør |
| fi | Su | Ma | Ti | Ke | To | Pe | La |
)";

// Spelling and letter case are compared exactly, so an entry changed on one side alone fails the
// test. Cells run from January to December and must number twelve in each row.
const char* const kMonth = R"(
| uk | January | February | March | April | May | June | July | August | September | October | November | December |
| de | Januar | Februar | März | April | Mai | Juni | Juli | August | September | Oktober | November | Dezember |
| fr | Janvier | Février | Mars | Avril | Mai | Juin | Juillet | Août | Septembre | Octobre | Novembre | Décembre |
| it | Gennaio | Febbraio | Marzo | Aprile | Maggio | Guigno | Luglio | Agosto | Settembre | Ottobre | Novembre | Dicembre |
| es | Enero | Febrero | Marzo | Abril | Mayo | Junio | Julio | Agosto | Setiembre | Octubre | Noviembre | Diciembre |
| pt | Janeiro | Fevereiro | Março | Abril | Maio | Junho | Julho | Agosto | Setembro | Outubro | Novembro | Dezembro |
| nl | Januari | Februari | Maart | April | Mei | Juni | Juli | Augustus | September | October | November | December |
| no | Januar | Februar | Mars | April | Mai | Juni | Juli | August | September | Oktober | November | Desember |
| se | Januari | Februari | Mars | April | Maj | Juni | Juli | Augusti | September | Oktober | November | December |
| dk | Januar | Februar | Marts | April | Maj | Juni | Juli | August | September | Oktober | November | December |
| fi | Tammikuu | Helmikuu | Maaliskuu | Huhtikuu | Toukokuu | Kesäkuu | Heinäkuu | Elokuu | Syyskuu | Lokakuu | Marraskuu | Joulukuu |
| hu | Január | Február | Március | Április | Május | Június | Július | Augusztus | Szeptember | Október | November | December |
| ie | Enáir | Feabhra | An Márta | An t-Aibreán | An Bhealtaine | An Meitheamh | Iúil | Lúnasa | Meán Fómhair | Deireadh Fómhair | Samhain | Nollaig |
| ee | Jaanuar | Veebruar | Märts | Aprill | Mai | Juuni | Juuli | August | September | Oktoober | November | Detsember |
| is | janúar | febrúar | mars | apríl | maí | júní | júlí | ágúst | september | október | nóvember | desember |
| al | janar | shkurt | mars | prill | maj | qershor | korrik | gusht | shtator | tetor | nëntor | dhjetor |
| va | Ianuarius | Februarius | Martius | Aprilis | Maius | Iunius | Iulius | Augustus | September | October | November | December |
| v1 | Ianuarius | Februarius | Martius | Aprilis | Maius | Iunius | Iulius | Augustus | September | October | November | December |
| c1 | Gener | Febrer | Març | Abril | Maig | Juny | Juliol | Agost | Setembre | Octubre | Novembre | Desembre |
| s1 | Januar | Februar | Mairch | Apryle | Mey | Juin | Julie | Augist | September | October | November | Dizember |
| s2 | an Faoilteach | an Gearran | an Márt | an Giblean | an Ceitean | an t-Òg-mhios | an t-luchar | an Lúnasdal | an t-Sultain | an Dàmhair | an t-Samhain | an Dúbhlachd |
| w1 | Ionawr | Chwefror | Mawrth | Ebrill | Mai | Mehefin | Gorffennaf | Awst | Medi | Hydref | Tachwedd | Rhagfyr |
| b1 | Genver | C'hwevrer | Meurzh | Ebrel | Mae | Mezheven | Gouere | Eost | Gwengolo | Here | Miz Du | Kerzu |
| b2 | urtarrila | otsaila | martxoa | apirila | maiatza | ekaina | uztaila | abuztua | iraila | urria | azaroa | abendua |
| n1 | januar | februar | mars | april | mai | juni | juli | august | september | oktober | november | desember |
| za | Januarie | Februarie | Maart | April | Mei | Junie | Julie | Augustus | September | Oktober | November | Desember |
| fo | januar | februar | mars | apríl | mai | juni | juli | august | september | oktober | november | desember |
| lu | Januar | Februar | Mäerz | Abrëll | Mee | Juni | Juli | August | September | Oktouber | November | Dezember |
| w2 | djanvî | fevrî | måss | avri | may | djun | djulete | awousse | setimbe | octôbe | nôvimbe | decimbe |
)";

// Has one row more than the other lists: "row 0" holds the plain digits and comes before the
// languages, so language k sits in row k + 1 of NUM. The eleventh cell is the decimal separator, a
// word in some languages and a bare comma in others.
const char* const kNum = R"(
| row 0 | 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | . |
| uk | zero | one | two | three | four | five | six | seven | eight | nine | dot |
| de | null | eins | zwei | drei | vier | fünf | sechs | sieben | acht | neun | Komma |
| fr | zéro | un | deux | trois | quatre | cinq | six | sept | huit | neuf | virgule |
| it | zero | uno | due | tre | quattro | cinque | sei | sette | otto | nove | virgola |
| es | cero | uno | dos | tres | cuatro | cinco | seis | siete | ocho | nueve | coma |
| pt | zero | um | duas | três | quatro | cinco | seis | sete | oito | nove | , |
| nl | nul | een | twee | drie | vier | vijf | zes | zeven | acht | negen | , |
| no | null | en | to | tre | fire | fem | seks | syv | åtte | ni | , |
| se | noll | en | två | tre | fyra | fem | sex | sju | åtta | nio | , |
| dk | nul | en | to | tre | fire | fem | seks | syv | otte | ni | , |
| fi | nolla | yksi | kaksi | kolme | neljä | viisi | kuusi | seitsemän | kahdeksan | yhdeksän | , |
| hu | nulla | egy | ketto~ | három | négy | öt | hat | hét | nyolc | kilenc | , |
| ie | náid | a haon | a dó | a trí | a ceathair | a cúig | a sé | a seacht | a hocht | a naoi | , |
| ee | null | üks | kaks | kolm | neli | viis | kuus | seitse | kaheksa | üheksa | , |
| is | núll | einn | tveir | þrír | fjórir | fimm | sex | sjö | átta | níu | , |
| al | zero | një | dy | tre | katër | pesë | gjashtë | shtatë | tetë | nëntë | , |
| va | NVLLVS | VNVS | DVO | TRES | QVATTVOR | QVINQVE | SEX | SEPTEM | OCTO | NOVEM | , |
| v1 | nullus | unus | duo | tres | quattuor | quinque | sex | septem | octo | novem | , |
| c1 | zero | un | dos | tres | quatre | cinc | sis | set | vuit | nou | , |
| s1 | nocht | ane | twa | three | fower | five | sax | sieven | aicht | nine | , |
| s2 | neoni | aon | dhà | trì | ceithir | còig | sia | seachd | ochd | naoi | , |
| w1 | dim | un | dau | tri | pedwar | pump | chwech | saith | wyth | naw | , |
| b1 | mann | unan | daou | tri | pevar | pemp | c’hwec’h | seizh | eizh | nav | , |
| b2 | zero | bat | bi | hiru | lau | bost | sei | zazpi | zortzi | bederatzi | , |
| n1 | null | ein | to | tri | fire | fem | seks | syv | åtte | ni | , |
| za | nul | een | twee | drie | vier | vyf | ses | sewe | agt | nege | , |
| fo | null | ein | tveir | tríggir | fýra | fimm | seks | sjey | átta | níggju | , |
| lu | (none) | eent | zwee | dräi | véier | fënnef | sechs | siwen | aacht | néng | , |
| w2 | zérô | onk | deus | troes | cwate | cénk | shîjh | set | ût | noûv | , |
)";

// "| code | a | b |" lines to code -> cells.
std::map<std::string, std::vector<std::string>> parse(const char* table) {
    std::map<std::string, std::vector<std::string>> out;
    // The map is keyed by code, so the order of rows in the text is lost; callers take the order
    // from codes(). Of two rows with the same code the later replaces the earlier, and the
    // callers' size checks then fail.
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        // The raw strings open with a line break, which gives an empty first line.
        if (line.empty()) continue;
        std::vector<std::string> cells;
        // Starts behind the leading bar. In "| de | Mo. |" the next bar is at 5, so the first cell
        // is " de ", and the search goes on from 6.
        std::size_t p = 1;
        while (p < line.size()) {
            std::size_t q = line.find('|', p);
            if (q == std::string::npos) break;
            std::string c = line.substr(p, q - p);
            // Takes off exactly one character at each end, so blanks inside names such as "Miz Du"
            // stay. Each cell must have both blanks: for "||" the substr(1) would throw.
            c = c.substr(1, c.size() - 2);  // one blank on each side
            cells.push_back(c);
            p = q + 1;
        }
        // The first cell is the key and must not stay among the names, or each index would be off
        // by one.
        std::string code = cells.front();
        cells.erase(cells.begin());
        out[code] = cells;
    }
    return out;
}

// The codes in the order of LANG_INDEX, which is also the order of rows in the library's tables.
// An entry takes three characters, two letters and a hyphen: k = 2 reads from offset 6 and gives
// "fr".
std::vector<std::string> codes() {
    std::vector<std::string> v;
    for (int k = 0; k < vx::kLanguages; ++k) v.emplace_back(LANG_INDEX + 3 * k, 2);
    return v;
}

// Windows-1252 bytes as the tables may hold them, to UTF-8. Bytes 0x80 to
// 0x9F other than 0x92 have no business in the tables and show as "<?>".
std::string utf8(const char* s) {
    std::string out;
    for (; *s; ++s) {
        // Where char is signed, 0xE9 would be negative and pass as ASCII in the next test.
        unsigned char b = static_cast<unsigned char>(*s);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b == 0x92) {
            // The typographic apostrophe U+2019, which takes three bytes in UTF-8.
            out += "\xE2\x80\x99";
        } else if (b >= 0xA0) {
            // From 0xA0 up, the byte equals the Unicode code point, so two UTF-8 bytes are enough.
            // For 0xF6 the first is 0xC0 | 3 = 0xC3 and the second 0x80 | 0x36 = 0xB6, which is
            // "ö".
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            out += "<?>";
        }
    }
    return out;
}

std::string hex(const char* s) {
    std::string out;
    char buf[4];
    for (; *s; ++s) {
        // Without the cast a negative char would be widened with its sign and print as FFFFFFF6
        // instead of F6, cut short by the four-byte buffer.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(*s));
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

// -------------------------------------------------------------- tables

TEST(NameTables, CodeList) {
    // The position of a code here decides its table row, so moving or inserting one shifts the
    // rows of DOW, DOWSHORT, MONTH and NUM. The hyphen after the last code belongs to the string.
    EXPECT_STREQ(LANG_INDEX, "uk-de-fr-it-es-pt-nl-no-se-dk-fi-hu-ie-ee-is-al-va-v1-c1-s1-s2-w1-b1-b2-n1-za-fo-lu-w2-");
}

TEST(NameTables, WeekdaysAsListed) {
    auto full = parse(kDow);
    auto own = parse(kDowShortOwn);
    auto list = codes();
    // Checks the row counts first: a missing row would otherwise surface as an exception from
    // at(), and a doubled one would go unseen.
    ASSERT_EQ(full.size(), 29u);
    ASSERT_EQ(own.size(), 9u);
    for (int k = 0; k < vx::kLanguages; ++k) {
        const auto& f = full.at(list[k]);
        auto it = own.find(list[k]);
        const auto& s = it == own.end() ? f : it->second;  // other rows repeat the full names
        ASSERT_EQ(f.size(), 7u);
        for (int d = 0; d < 7; ++d) {
            // The tables are flat, seven entries to a language with Sunday first: Wednesday in
            // German is 7 * 1 + 3 = 10.
            EXPECT_EQ(utf8(DOW[7 * k + d]), f[d]) << list[k] << " day " << d;
            EXPECT_EQ(utf8(DOWSHORT[7 * k + d]), s[d]) << list[k] << " day " << d;
        }
    }
}

TEST(NameTables, MonthsAsListed) {
    auto months = parse(kMonth);
    auto list = codes();
    ASSERT_EQ(months.size(), 29u);
    for (int k = 0; k < vx::kLanguages; ++k) {
        const auto& m = months.at(list[k]);
        ASSERT_EQ(m.size(), 12u);
        // Twelve entries to a language, January first, so March in French is 12 * 2 + 2 = 26.
        for (int i = 0; i < 12; ++i) EXPECT_EQ(utf8(MONTH[12 * k + i]), m[i]) << list[k] << " month " << i;
    }
}

TEST(NameTables, DigitWordsAsListed) {
    auto num = parse(kNum);
    auto list = codes();
    // Puts the digit row in front, so that r can index both the list and NUM. The languages move
    // up by one: "uk" is row 1.
    list.insert(list.begin(), "row 0");
    ASSERT_EQ(num.size(), 30u);
    for (int r = 0; r < 30; ++r) {
        // A copy, because the Luxembourgish row is altered below.
        auto words = num.at(list[r]);
        ASSERT_EQ(words.size(), 11u);
        if (list[r] == "lu") {
            // The list has no word for zero here while the library has one. Checking the
            // placeholder first makes sure that a real word entered later is not silently
            // overwritten.
            ASSERT_EQ(words[0], "(none)");
            words[0] = "null";  // the Luxembourgish word for zero
        }
        for (int i = 0; i < 11; ++i) EXPECT_EQ(utf8(NUM[11 * r + i]), words[i]) << list[r] << " entry " << i;
    }
}

// Goes past utf8(), so a mistake in that decoder cannot hide a wrong byte. Rows are counted as in
// the tests above: Breton is 22 in DOW and MONTH but 23 in NUM, where the digits come first.
TEST(NameTables, SingleByteForm) {
    // A few entries byte by byte: Latin-1 letters, the Breton 0x92, the ASCII
    // apostrophe of C'hwevrer, and the Hungarian spellings kept as they are.
    struct { const char* entry; const char* bytes; } cases[] = {
        {DOW[7 * 8], "53 F6 6E 64 61 67"},                     // Söndag
        {DOW[7 * 22 + 3], "44 69 6D 65 72 63 92 68 65 72"},    // Dimerc’her
        {NUM[11 * 23 + 6], "63 92 68 77 65 63 92 68"},         // c’hwec’h
        {MONTH[12 * 22 + 1], "43 27 68 77 65 76 72 65 72"},    // C'hwevrer
        {DOW[7 * 11 + 1], "48 E9 74 66 F5"},                   // Hétfõ
        {NUM[11 * 12 + 2], "6B 65 74 74 6F 7E"},               // ketto~
        {DOW[7 * 14 + 2], "DE 72 69 F0 6A 75 64 61 67 75 72"}, // Þriðjudagur
        {DOWSHORT[7 * 5 + 1], "32 AA"},                        // 2ª
    };
    for (const auto& c : cases) EXPECT_EQ(hex(c.entry), c.bytes) << utf8(c.entry);
}

// The totals are 29 * 7 = 203, 29 * 12 = 348 and 30 * 11 = 330 entries. Lengths are in single-byte
// characters: "Deireadh Fómhair" has 16, though it would take 17 bytes in UTF-8. DOWSHORT is as
// long as DOW because languages without short names repeat full ones such as "Dies Mercurii".
TEST(NameTables, LongestEntries) {
    auto longest = [](const char* const* t, int n) {
        std::size_t m = 0;
        for (int i = 0; i < n; ++i) m = std::max(m, std::strlen(t[i]));
        return m;
    };
    EXPECT_EQ(longest(DOW, 203), 13u);
    EXPECT_EQ(longest(DOWSHORT, 203), 13u);
    EXPECT_EQ(longest(MONTH, 348), 16u);
    EXPECT_EQ(longest(NUM, 330), 10u);
}

// ------------------------------------------------------ decode_language

TEST(DecodeLanguage, Codes) {
    // The index is the place of the first two characters in LANG_INDEX divided by three: "e-" is
    // found at 4 and gives 1, "-d" at 2 and gives 0. Letter case is ignored and what follows the
    // two characters has no effect, as in "fr_CA". "us" is not in the list but counts as row 0. A
    // code of fewer than two characters gives -1, even when its letter occurs there.
    struct { const char* code; int index; } cases[] = {
        {"uk", 0}, {"UK", 0}, {"us", 0}, {"US", 0}, {"Us", 0}, {"uS", 0},
        {"fr", 2}, {"FR", 2}, {"fr_CA", 2}, {"de", 1}, {"w2", 28}, {"W2", 28}, {"lu", 27},
        {"v1", 17}, {"b2", 23},
        {"xx", -1}, {"en", -1}, {"e", -1}, {"", -1}, {"u", -1},
        {"e-", 1},   // the search runs over the separators too: "de-"
        {"-d", 0},   // "k-d" of "uk-de"
        {"--", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_language(c.code), c.index) << '"' << c.code << '"';
}

TEST(DecodeLanguage, ShortCodesStopAtTheirEnd) {
    // A code at the very end of a readable page, followed by one that cannot
    // be read: a look past the terminator would fault.
    long page = sysconf(_SC_PAGESIZE);
    // Two adjoining pages, so that the byte right after the first is known to be in the second.
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* base = static_cast<char*>(map);
    // Without this protection a read past the end would go unnoticed and the test would prove
    // nothing.
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    char* end = base + page;
    // The terminator takes the last readable byte, and the codes are then written backwards from
    // it. Each one ends exactly at the page border.
    end[-1] = '\0';
    EXPECT_EQ(decode_language(end - 1), -1);  // the empty code
    end[-2] = 'e';
    EXPECT_EQ(decode_language(end - 2), -1);  // "e"
    end[-3] = 'd';
    end[-2] = 'e';
    EXPECT_EQ(decode_language(end - 3), 1);   // "de"
    munmap(map, 2 * page);
}

// ------------------------------------------------- the default language
// The default is read once per process, so every case runs in a fresh copy
// of this test program with the environment it needs; the copy runs only the
// probe below and prints what it found.

const char* const kProbe = "VEXAL_LANGUAGE_PROBE";

// In a normal run this test skips itself. probe() sets the variable in the child and selects this
// test by name, so renaming it means changing the filter there as well.
TEST(DefaultLanguageProbe, Report) {
    if (!std::getenv(kProbe)) GTEST_SKIP() << "runs only as the child of DefaultLanguage tests";
    // Many first callers at once: all must see the same finished code.
    std::vector<std::thread> threads;
    // Sized before the threads start, since each thread writes through a reference to its element
    // and a growing vector would move them.
    std::vector<const char*> seen(8);
    for (auto& p : seen) threads.emplace_back([&p] { p = intern_getlang(); });
    for (auto& t : threads) t.join();
    // Compares addresses, not text: the callers must share one stored code, and a private copy
    // with equal letters would fail.
    for (const char* p : seen) ASSERT_EQ(p, seen[0]);
    char* os = oslanguage();
    // Day 0 was a Wednesday and 55990 % 7 = 4, so four days on it is a Sunday, the first entry in
    // a DOW row.
    ISC_TIMESTAMP sunday{55990, 0};  // 4 March 2012
    char* name = cdowlong(&sunday);
    // Must come after the first calls. The fourth field of the report then shows whether the code
    // fixed earlier survives the change.
    setenv("LC_ALL", "de_DE", 1);  // read once: later changes are not seen
    // The test framework prints to the same stream, so the markers let the parent find the report
    // among its lines.
    std::printf("\n[probe]%s|%s|%s|%s[/probe]\n", seen[0], os, name, intern_getlang());
    std::fflush(stdout);
    std::free(os);
    std::free(name);
}

// Runs the probe with LC_ALL, LC_TIME and LANG as given (nullptr: unset) and
// returns "default|oslanguage|cdowlong of a Sunday|default after a change of
// LC_ALL".
std::string probe(const char* lc_all, const char* lc_time, const char* lang) {
    int fd[2];
    if (pipe(fd) != 0) return "pipe failed";
    // The fork alone would not do: the child would inherit a default already read in this process.
    // Replacing the program image below makes it start with nothing read.
    pid_t pid = fork();
    if (pid == 0) {
        // Makes the pipe the child's standard output, where both the framework and the report are
        // written.
        dup2(fd[1], 1);
        close(fd[0]);
        // After dup2 descriptor 1 is enough; a spare copy of the write end would merely be carried
        // into the new program.
        close(fd[1]);
        // nullptr and "" are different cases: the first removes a variable inherited from the
        // caller's environment, the second leaves it set but empty.
        auto put = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1); else unsetenv(name);
        };
        put("LC_ALL", lc_all);
        put("LC_TIME", lc_time);
        put("LANG", lang);
        setenv(kProbe, "1", 1);
        execl("/proc/self/exe", "probe", "--gtest_filter=DefaultLanguageProbe.Report", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the child without running the parent's exit
        // handlers or flushing its copied buffers; the parent finds no markers and returns "no
        // report".
        _exit(127);
    }
    // The parent has to give up its own write end, or read() would never see the end of the stream
    // and the loop would hang.
    close(fd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fd[0]);
    int status = 0;
    // Waits only after the pipe is drained, since a child blocked on a full pipe would never exit.
    // It also keeps finished children from piling up over the cases.
    waitpid(pid, &status, 0);
    auto a = out.find("[probe]"), b = out.find("[/probe]");
    if (a == std::string::npos || b == std::string::npos) return "no report: " + out;
    // "[probe]" is 7 characters long, so the text begins at a + 7 and has b - a - 7 characters.
    return out.substr(a + 7, b - a - 7);
}

TEST(DefaultLanguage, FromTheEnvironment) {
    struct { const char* lc_all; const char* lc_time; const char* lang; const char* expect; } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de|de|Sonntag|de"},
        {nullptr, nullptr, "pt_BR", "pt|pt|Domingo|pt"},
        {"", "fi_FI", "de_DE", "fi|fi|Sunnuntai|fi"},        // an empty LC_ALL does not count
        {"it_IT", "fi_FI", "de_DE", "it|it|Domenica|it"},   // LC_ALL before LC_TIME before LANG
        {nullptr, "", "nl_NL", "nl|nl|Zondag|nl"},
        {nullptr, nullptr, nullptr, "us|us|Sunday|us"},
        {"", "", "", "us|us|Sunday|us"},
        {nullptr, nullptr, "en_US", "us|us|Sunday|us"},   // no "en" in the list
        {nullptr, nullptr, "POSIX", "us|us|Sunday|us"},
        {nullptr, nullptr, "DE_de", "us|us|Sunday|us"},   // no case folding here
        {nullptr, nullptr, "sv_SE", "us|us|Sunday|us"},
        {nullptr, nullptr, "e", "e|e|???|e"},          // one letter that occurs in the list
        {"xx", nullptr, "de_DE", "us|us|Sunday|us"},      // the first variable set decides
    };
    // A failed pipe or a child without a report comes back as text too, and so shows up here as a
    // mismatch with its reason.
    for (const auto& c : cases)
        EXPECT_EQ(probe(c.lc_all, c.lc_time, c.lang), c.expect)
            << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)") << " LC_TIME=" << (c.lc_time ? c.lc_time : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
}

}  // namespace
