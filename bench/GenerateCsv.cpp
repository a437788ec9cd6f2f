/*
 * Builds deterministic CSV text from a splitmix64 stream, one row at a time. For mixed content,
 * AppendRow first picks a row language by weight, and then fills ten columns through the word,
 * place, name and sentence helpers. Text gathers the rows in memory, WriteFile streams them to
 * disk in blocks, and EnsureBenchFile reuses a file that is already large enough. The bytes depend
 * only on the seed, the flavor and the exact order of Below calls, so reordering, adding or
 * skipping a draw changes every later row.
 */
#include "GenerateCsv.h"

#include <cstdio>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

// The words of one language of the mixed content. None holds a comma, a quote or a line break: the
// columns decide the quoting, as in the ASCII content. The source file is UTF-8, and so are the
// narrow literals GCC and Clang build from it.
struct TLocaleWords
{
    // The static_assert below requires the weights of all Locales entries to add up to
    // LocaleWeightTotal.
    int Weight; // rows of this language per 32
    // Each list is indexed with Below(size()), so it must not be empty, because Below takes the
    // remainder by its bound.
    std::span<const char* const> Surnames;
    std::span<const char* const> GivenNames;
    std::span<const char* const> Places;
    std::span<const char* const> Words;
    // It is empty for the Chinese and Japanese entries, so their sentence words run together with
    // no space.
    const char* Separator; // between the words of a sentence
};

namespace {
// The ASCII content's word list, also used as the English entry's Words.
constexpr const char* Words[] = { "alpha", "Berlin", "copper", "delta", "Emerald", "forest", "granite", "harbor",
    "indigo", "juniper", "Kestrel", "lantern", "meadow", "nickel", "orchid", "pepper", "quartz", "river", "saffron",
    "timber", "umber", "velvet", "willow", "xenon", "yarrow", "zephyr", "north", "south", "order", "invoice" };
constexpr int WordCount = sizeof(Words) / sizeof(Words[0]);

// ---- The mixed content's languages -------------------------------------------------------------
// The accented Latin lists mix plain and accented words as real names and text do. Two names are
// decomposed (a letter followed by a combining mark), as files written on macOS often have them.

constexpr const char* EnSurnames[]
    = { "Smith", "Johnson", "Brown", "Taylor", "Walker", "Clarke", "Wright", "Hughes", "Baker", "Murphy" };
constexpr const char* EnGiven[] = { "James", "Emma", "Oliver", "Grace", "Henry", "Chloe", "Jack", "Amelia" };
constexpr const char* EnPlaces[] = { "London", "Boston", "Leeds", "Denver", "Sydney", "Toronto", "Dublin", "Austin" };

constexpr const char* DeSurnames[]
    = { "Müller", "Schäfer", "Weiß", "Groß", "Bauer", "Schmidt", "Köhler", "Fischer", "Jäger", "Wagner" };
constexpr const char* DeGiven[] = { "Jürgen", "Jörg", "Günter", "Anna", "Lena", "Uwe", "Käthe", "Sören" };
constexpr const char* DePlaces[]
    = { "München", "Köln", "Düsseldorf", "Nürnberg", "Berlin", "Lübeck", "Zürich", "Hamburg", "Graz" };
constexpr const char* DeWords[] = { "Straße", "Größe", "Lieferung", "Bestellung", "Rückgabe", "über", "für", "Prüfung",
    "Menge", "Kunde", "schön", "Gebühr", "geändert", "Lager" };

constexpr const char* FrSurnames[]
    = { "Dubois", "Lefèvre", "Gérard", "Rousseau", "Mercier", "Bélanger", "Lemaître", "Fournier", "Côté" };
constexpr const char* FrGiven[]
    = { "François", "Zoë", "Zoe\u0308", "Hélène", "Gaël", "Benoît", "Cécile", "Jérôme", "Louis", "Marie" };
constexpr const char* FrPlaces[]
    = { "Besançon", "Orléans", "Montréal", "Nîmes", "Genève", "Paris", "Lyon", "Québec", "Liège" };
constexpr const char* FrWords[] = { "livré", "reçu", "commande", "été", "déjà", "façon", "très", "crème", "prix",
    "entrepôt", "à", "garçon", "client", "réglé" };

constexpr const char* PlSurnames[]
    = { "Wiśniewski", "Kowalczyk", "Żak", "Dvořák", "Nowak", "Łapiński", "Sýkora", "Wójcik", "Novák" };
constexpr const char* PlGiven[]
    = { "Łukasz", "Wojciech", "Małgorzata", "Agnieszka", "Jiří", "Zdeněk", "Šárka", "Piotr", "Jan" };
constexpr const char* PlPlaces[]
    = { "Kraków", "Łódź", "Wrocław", "Gdańsk", "Poznań", "Praha", "Brno", "Plzeň", "Lublin" };
constexpr const char* PlWords[] = { "dostawa", "zamówienie", "źródło", "żółty", "cena", "łódka", "płatność", "příjem",
    "účet", "objednávka", "sklad", "zwrot" };

constexpr const char* NoSurnames[]
    = { "Ørsted", "Sørensen", "Åberg", "Lindqvist", "Guðmundsson", "Núñez", "Gonçalves", "Peña", "Hansen" };
constexpr const char* NoGiven[]
    = { "Søren", "Åsa", "Björn", "Sigríður", "José", "Jose\u0301", "João", "Inês", "Begoña", "Lars" };
constexpr const char* NoPlaces[]
    = { "Aarhus", "Tromsø", "Malmö", "Göteborg", "Reykjavík", "São Paulo", "Málaga", "Córdoba", "Oslo" };
constexpr const char* NoWords[] = { "pedido", "envío", "entregue", "código", "número", "año", "måned", "kjøp", "söndag",
    "pagamento", "açúcar", "leveranse", "factura" };

constexpr const char* TrSurnames[] = { "Şahin", "Çelik", "Öztürk", "Yılmaz", "Kaya", "Doğan", "Aydın", "Arslan" };
constexpr const char* TrGiven[] = { "Ayşe", "Gülşen", "İbrahim", "Çağla", "Mehmet", "Elif", "Emre", "Zeynep" };
constexpr const char* TrPlaces[] = { "İstanbul", "İzmir", "Eskişehir", "Muğla", "Ankara", "Bursa", "Şanlıurfa" };
constexpr const char* TrWords[]
    = { "sipariş", "teslimat", "ödeme", "fatura", "müşteri", "ürün", "depo", "iade", "acil", "fiyat" };

constexpr const char* ViSurnames[] = { "Nguyễn", "Trần", "Phạm", "Đặng", "Lê", "Hoàng", "Vũ", "Bùi" };
constexpr const char* ViGiven[] = { "Thảo", "Đức", "Hương", "Quốc", "Minh", "Lan", "Tuấn", "Ngọc" };
constexpr const char* ViPlaces[] = { "Hà Nội", "Đà Nẵng", "Huế", "Hải Phòng", "Cần Thơ", "Vinh" };
constexpr const char* ViWords[]
    = { "đơn", "hàng", "giao", "thanh", "toán", "khách", "kho", "giá", "số", "lượng", "gấp", "nhận" };

constexpr const char* RuSurnames[]
    = { "Иванов", "Смирнова", "Кузнецов", "Попова", "Соколов", "Лебедева", "Шевченко", "Ковальчук", "Ёлкин" };
constexpr const char* RuGiven[] = { "Алексей", "Мария", "Дмитрий", "Ольга", "Сергей", "Наталья", "Юрий", "Татьяна" };
constexpr const char* RuPlaces[]
    = { "Москва", "Санкт-Петербург", "Новосибирск", "Казань", "Київ", "Львів", "Минск", "Екатеринбург" };
constexpr const char* RuWords[] = { "заказ", "доставка", "счёт", "оплата", "склад", "клиент", "получено", "отправлено",
    "возврат", "цена", "товар", "срочно" };

constexpr const char* ElSurnames[]
    = { "Παπαδόπουλος", "Γεωργίου", "Νικολάου", "Οικονόμου", "Καραγιάννης", "Βλάχου", "Αλεξίου" };
constexpr const char* ElGiven[] = { "Γιώργος", "Ελένη", "Δημήτρης", "Μαρία", "Νίκος", "Σοφία", "Κώστας" };
constexpr const char* ElPlaces[] = { "Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο", "Λάρισα", "Βόλος" };
constexpr const char* ElWords[] = { "παραγγελία", "αποστολή", "τιμή", "πληρωμή", "πελάτης", "αποθήκη", "επιστροφή",
    "ποσότητα", "λογαριασμός", "επείγον" };

constexpr const char* ZhSurnames[] = { "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "欧阳" };
constexpr const char* ZhGiven[] = { "伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "建华" };
constexpr const char* ZhPlaces[] = { "北京", "上海", "广州", "深圳", "成都", "杭州", "台北", "香港" };
constexpr const char* ZhWords[]
    = { "订单", "发货", "付款", "客户", "仓库", "退货", "价格", "数量", "已收到", "紧急", "发票" };

constexpr const char* JaSurnames[] = { "佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤", "山本", "中村" };
constexpr const char* JaGiven[] = { "翔太", "さくら", "陽菜", "大輝", "美咲", "健太", "ゆい", "蓮" };
constexpr const char* JaPlaces[] = { "東京", "大阪", "京都", "横浜", "名古屋", "札幌", "福岡", "神戸" };
constexpr const char* JaWords[]
    = { "注文", "発送", "お支払い", "倉庫", "返品", "価格", "数量", "至急", "受領", "カタログ", "ｶﾀﾛｸﾞ", "確認済み" };

constexpr const char* KoSurnames[] = { "김", "이", "박", "최", "정", "강" };
constexpr const char* KoGiven[] = { "민준", "서연", "지훈", "하은", "도윤", "지우" };
constexpr const char* KoPlaces[] = { "서울", "부산", "인천", "대구", "광주", "대전" };
constexpr const char* KoWords[] = { "주문", "배송", "결제", "고객", "창고", "반품", "가격", "수량", "긴급" };

// Weights sum to 32. They are chosen so that about a third of all values (four of the ten columns
// can hold text) have a non-ASCII letter and about one row in ten is plain ASCII.
constexpr TLocaleWords Locales[] = {
    { 4, EnSurnames, EnGiven, EnPlaces, Words, " " },
    { 3, DeSurnames, DeGiven, DePlaces, DeWords, " " },
    { 3, FrSurnames, FrGiven, FrPlaces, FrWords, " " },
    { 3, PlSurnames, PlGiven, PlPlaces, PlWords, " " },
    { 3, NoSurnames, NoGiven, NoPlaces, NoWords, " " },
    { 2, TrSurnames, TrGiven, TrPlaces, TrWords, " " },
    { 2, ViSurnames, ViGiven, ViPlaces, ViWords, " " },
    { 4, RuSurnames, RuGiven, RuPlaces, RuWords, " " },
    { 2, ElSurnames, ElGiven, ElPlaces, ElWords, " " },
    { 2, ZhSurnames, ZhGiven, ZhPlaces, ZhWords, "" },
    { 3, JaSurnames, JaGiven, JaPlaces, JaWords, "" },
    { 1, KoSurnames, KoGiven, KoPlaces, KoWords, " " },
};
// AppendRow draws a number below this total and walks the weights to find the row's language.
constexpr int LocaleWeightTotal = 32;
// Adding a language or changing a weight fails to compile unless the weights still add up to 32.
static_assert([] {
    int total = 0;
    for (const TLocaleWords& locale : Locales)
        total += locale.Weight;
    return total;
}() == LocaleWeightTotal);

// Single code points of three and four bytes, a skin tone modifier, a flag, a joined sequence and
// a variation selector: what the grid has to measure and draw as one glyph each.
constexpr const char* Emoji[] = { "🙂", "🚚", "✅", "📦", "🎉", "👍🏽", "🇩🇪", "👩‍💻", "⚠️", "❤️" };

// Collects decimal digits least significant first, then appends them in reverse: 307 gives
// "7","0","3" and is emitted as "307". The do-while emits "0" for zero, and 24 chars hold the 20
// digits of the largest uint64_t.
void AppendNumber(std::string& out, uint64_t value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out += digits[--n];
}

// Always two digits, with a leading zero: 7 gives "07". Only the last two digits are kept, so 123
// gives "23".
void AppendTwoDigits(std::string& out, uint64_t value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}
} // namespace

// FLineEnd points at a string literal, so it stays valid for the generator's whole life.
TCsvGenerator::TCsvGenerator(uint64_t seed, TCsvFlavor flavor)
    : FState(seed)
    , FFlavor(flavor)
    , FLineEnd(flavor.LineEnd == TCsvLineEnd::Lf ? "\n" : "\r\n")
{
}

// Each call moves FState forward by one fixed step and mixes the result. The n-th number therefore
// depends only on the seed and n.
uint64_t TCsvGenerator::Next()
{
    // splitmix64: tiny, fast and identical everywhere.
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The ASCII content must draw exactly the random numbers it always drew, so each helper below takes
// the old path, one number per word, when there is no row language.

void TCsvGenerator::AppendWord(std::string& out)
{
    // The ASCII path draws one number and picks from the 30 built-in words.
    if (FLocale != nullptr)
        out += FLocale->Words[Below(FLocale->Words.size())];
    else
        out += Words[Below(WordCount)];
}

void TCsvGenerator::AppendSentence(std::string& out, bool withLineBreak)
{
    // Two to six words.
    const int words = 2 + static_cast<int>(Below(5));
    const char* separator = FLocale != nullptr ? FLocale->Separator : " ";
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            out += (withLineBreak && i == words / 2) ? FLineEnd : separator;
        AppendWord(out);
    }
    // The FLocale test comes first, so ASCII content never draws here and keeps its byte stream.
    // In mixed content, one sentence in ten gets a space and an emoji.
    if (FLocale != nullptr && Below(10) == 0) {
        out += ' ';
        out += Emoji[Below(std::size(Emoji))];
    }
}

void TCsvGenerator::AppendPlace(std::string& out)
{
    // ASCII content falls back to one word, one draw.
    if (FLocale != nullptr)
        out += FLocale->Places[Below(FLocale->Places.size())];
    else
        AppendWord(out);
}

void TCsvGenerator::AppendName(std::string& out)
{
    if (FLocale != nullptr) {
        // The surname is drawn before the given name, and ", " puts the delimiter inside the
        // value, which is why column 4 is always quoted.
        out += FLocale->Surnames[Below(FLocale->Surnames.size())];
        out += ", ";
        out += FLocale->GivenNames[Below(FLocale->GivenNames.size())];
    } else {
        // In ASCII content the name is two words joined the same way.
        AppendWord(out);
        out += ", ";
        AppendWord(out);
    }
}

void TCsvGenerator::AppendRow(std::string& out)
{
    // Incremented before use, so the id column starts at 1.
    ++FRow;
    if (FFlavor.Content == TCsvContent::Mixed) {
        // Weighted pick: for pick = 9, English (4) leaves 5, German (3) leaves 2, and 2 < French's
        // 3 stops the loop on French. Since pick < 32 and the weights sum to 32, the walk ends
        // inside Locales. ASCII content skips this draw and FLocale stays null.
        uint64_t pick = Below(LocaleWeightTotal);
        FLocale = &Locales[0];
        while (pick >= static_cast<uint64_t>(FLocale->Weight)) {
            pick -= static_cast<uint64_t>(FLocale->Weight);
            ++FLocale;
        }
    }
    // 0: id
    AppendNumber(out, FRow);
    out += ',';
    // 1: date
    out += "20";
    // Years 2010 to 2024, months 01 to 12, days 01 to 28, so every date is a valid calendar day.
    AppendTwoDigits(out, 10 + Below(15));
    out += '-';
    AppendTwoDigits(out, 1 + Below(12));
    out += '-';
    AppendTwoDigits(out, 1 + Below(28));
    out += ',';
    // 2: amount
    AppendNumber(out, Below(100000));
    out += '.';
    AppendTwoDigits(out, Below(100));
    out += ',';
    // 3: a word (a place in the mixed content), quoted every other row
    if (Below(2) == 0) {
        out += '"';
        AppendPlace(out);
        out += '"';
    } else {
        AppendPlace(out);
    }
    out += ',';
    // 4: "Last, First": always quoted, holds the delimiter
    out += '"';
    AppendName(out);
    out += "\",";
    // 5: a count
    AppendNumber(out, Below(1000));
    out += ',';
    // 6: quoted free text, one in eight with doubled quotes
    out += '"';
    // Inside a quoted value, each doubled quote stands for one quote character. One value in eight
    // gets this prefix.
    if (Below(8) == 0) {
        out += "said \"\"";
        AppendWord(out);
        out += "\"\" ";
    }
    AppendSentence(out, false);
    out += "\",";
    // 7: a code, one in four quoted
    const bool quoteCode = Below(4) == 0;
    if (quoteCode)
        out += '"';
    // Two uppercase letters, a dash and a number from 1000 to 9999, always four digits.
    out += static_cast<char>('A' + Below(26));
    out += static_cast<char>('A' + Below(26));
    out += '-';
    AppendNumber(out, 1000 + Below(9000));
    if (quoteCode)
        out += '"';
    out += ',';
    // 8: a note: half plain words, half quoted text, one in twenty with a line break inside
    const uint64_t noteKind = Below(20);
    if (noteKind == 0) {
        out += '"';
        AppendSentence(out, true);
        out += '"';
    } else if (noteKind < 10) {
        out += '"';
        AppendSentence(out, false);
        out += '"';
    } else {
        AppendWord(out);
    }
    out += ',';
    // 9: a flag
    out += Below(2) == 0 ? "true" : "false";
    // The row end follows the flavor, the same string used for breaks inside notes.
    out += FLineEnd;
}

std::string TCsvGenerator::Text(int64_t bytes, TCsvFlavor flavor)
{
    // Uses the same seed as WriteFile, so Text and WriteFile give identical bytes for the same
    // size and flavor.
    TCsvGenerator generator(0x7AB01DC5Full, flavor);
    std::string text;
    // The slack leaves room for the last row, which crosses `bytes`.
    text.reserve(static_cast<size_t>(bytes) + 256);
    // Stops after the first row that reaches `bytes`. Zero or a negative size gives an empty
    // string.
    while (static_cast<int64_t>(text.size()) < bytes)
        generator.AppendRow(text);
    return text;
}

bool TCsvGenerator::WriteFile(const std::string& path, int64_t bytes, TCsvFlavor flavor)
{
    // The process id in the name keeps concurrent writers of the same path from sharing one
    // temporary file. It sits in the same folder, so the rename stays on one filesystem.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    // O_TRUNC clears a leftover temporary file with the same name.
    const int handle = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (handle < 0)
        return false;
    TCsvGenerator generator(0x7AB01DC5Full, flavor);
    std::string block;
    int64_t written = 0;
    bool ok = true;
    while (ok && written < bytes) {
        block.clear();
        // Each block is about 1 MiB, overshooting by at most one row. The second test stops at the
        // same row Text would, so block boundaries do not change the output.
        while (block.size() < (1u << 20) && written + static_cast<int64_t>(block.size()) < bytes)
            generator.AppendRow(block);
        size_t done = 0;
        // write may accept only part of the block; the loop resumes at `done`. A zero or negative
        // result marks failure.
        while (done < block.size()) {
            const ssize_t n = ::write(handle, block.data() + done, block.size() - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        written += static_cast<int64_t>(block.size());
    }
    // fsync runs only after a successful write. close is evaluated before `&& ok`, so the handle
    // is closed even after a failure.
    ok = ok && ::fsync(handle) == 0;
    ok = (::close(handle) == 0) && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

std::string TCsvGenerator::BenchFileName(int64_t megabytes, TCsvFlavor flavor)
{
    // Size and flavor are both in the name, so each flavor and size has its own cached file.
    std::string path = "/tmp/tabulon-bench-" + std::to_string(megabytes) + "mb";
    if (flavor.Content == TCsvContent::Mixed)
        path += "-mixed";
    if (flavor.LineEnd == TCsvLineEnd::Lf)
        path += "-lf";
    return path + ".csv";
}

std::string TCsvGenerator::EnsureBenchFile(int64_t megabytes, TCsvFlavor flavor)
{
    const std::string path = BenchFileName(megabytes, flavor);
    struct stat info
    {
    };
    // Only the size is compared: an existing file at least as large as requested is returned
    // without regenerating it.
    if (::stat(path.c_str(), &info) == 0 && info.st_size >= megabytes * 1024 * 1024)
        return path;
    // An empty string tells the caller the file could not be written.
    return WriteFile(path, megabytes * 1024 * 1024, flavor) ? path : std::string();
}
