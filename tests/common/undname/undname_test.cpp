// The undecorator against the Windows undecorator's spelling for flags 0xBFF, names that must
// stay as they are, output bounds, hostile names and the names of real maps.

#include "common/undname/normalise.h"
#include "common/undname/undname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One input and its expected text. The normaliser's cases use it too, and there the first member
// holds LLVM text rather than a decorated name.
struct case_t {
    const char* decorated;
    const char* undecorated;
};

// Returns whatever text the call leaves in the buffer, even when it reports failure, because a
// rejected name must come back as it went in. The default size leaves room for 4095 characters and
// the terminator.
std::string undecorate(const std::string& name, bool* ok = nullptr, int size = 4096)
{
    std::vector<char> out(size_t(size), '\x7f');
    bool r = undecorate_symbol(name.c_str(), out.data(), size);
    if (ok) *ok = r;
    return std::string(out.data());
}

// What the Windows undecorator writes for these names with flags 0xBFF.
const case_t k_known[] = {
    {"?Run@CApp@@QAEXXZ", "CApp::Run(void)"},
    {"?Get@CApp@@SAHHPBD@Z", "CApp::Get(int,char const *)"},
    {"??1CApp@@UAE@XZ", "CApp::~CApp(void)"},
    {"?len@Str@util@@QBEHXZ", "util::Str::len(void)"},
    {"??$add@H@ns@@YAHHH@Z", "ns::add<int>(int,int)"},
    {"??3@YAXPAX@Z", "operator delete(void *)"},
    {"??_GCApp@@UAEPAXI@Z", "CApp::`scalar deleting destructor'(unsigned int)"},
    {"?h@@YAXP6AHH@Z@Z", "h(int (*)(int))"},
    {"?push_back@?$vector@HV?$allocator@H@std@@@std@@QAEXABH@Z",
     "std::vector<int,class std::allocator<int> >::push_back(int const &)"},
    {"?foo@@YAXAEBV?$basic_string@DU?$char_traits@D@std@@V?$allocator@D@2@@std@@@Z",
     "foo(class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > "
     "const &)"},
    // operators
    {"??8CApp@@QBE_NABV0@@Z", "CApp::operator==(class CApp const &)"},
    {"??_U@YAPAXI@Z", "operator new[](unsigned int)"},
    {"??_V@YAXPAX@Z", "operator delete[](void *)"},
    {"??RCApp@@QAEHH@Z", "CApp::operator()(int)"},
    {"??BCApp@@QBEHXZ", "CApp::operator int(void)"},
    {"??4CApp@@QAEAAV0@ABV0@@Z", "CApp::operator=(class CApp const &)"},
    {"??5@YAAAVistream@@AAV0@AAH@Z", "operator>>(class istream &,int &)"},
    // constructors and the special members
    {"??0CApp@@QAE@XZ", "CApp::CApp(void)"},
    {"??0CApp@@QAE@ABV0@@Z", "CApp::CApp(class CApp const &)"},
    {"??_ECApp@@UAEPAXI@Z", "CApp::`vector deleting destructor'(unsigned int)"},
    {"??_FCApp@@QAEXXZ", "CApp::`default constructor closure'(void)"},
    {"??_DCApp@@QAEXXZ", "CApp::`vbase destructor'(void)"},
    // tables and data
    {"??_7CApp@@6B@", "CApp::`vftable'"},
    {"??_8CApp@@7B@", "CApp::`vbtable'"},
    {"??_7A@@6BB@@@", "A::`vftable'{for `B'}"},
    {"?s_count@CApp@@2HA", "CApp::s_count"},
    {"?x@@3HA", "x"},
    {"??_C@_05OOOLEIP@hello?$AA@", "`string'"},
    // types
    {"?f@@YAX_J_K_W_N@Z", "f(__int64,unsigned __int64,wchar_t,bool)"},
    {"?f@@YAXFGECJK@Z", "f(short,unsigned short,unsigned char,signed char,long,unsigned long)"},
    {"?f@@YAXMNO@Z", "f(float,double,long double)"},
    {"?g@@YAXW4E@@@Z", "g(enum E)"},
    {"??$f@V?$A@V?$B@H@@@@@@YAXXZ", "f<class A<class B<int> > >(void)"},
    {"??$f@HDN@@YAXXZ", "f<int,char,double>(void)"},
    {"??$f@$0A@@@YAXXZ", "f<0>(void)"},
    {"?p@@YAXPBDZZ", "p(char const *,...)"},
    {"?f@@YAXZZ", "f(...)"},
    {"?q@@YAXPAPAD@Z", "q(char * *)"},
    {"?r@@YAXPBQBH@Z", "r(int const * const *)"},
    {"?f@@YAXQAH@Z", "f(int * const)"},
    {"?f@@YAXAAPAH@Z", "f(int * &)"},
    {"?f@@YAX$$QAH@Z", "f(int &&)"},
    {"?ref@@YAXAAY09H@Z", "ref(int (&)[10])"},
    {"?m@@YAXP8CApp@@AEXH@Z@Z", "m(void (CApp::*)(int))"},
    {"?f@@YAXP6GHH@Z@Z", "f(int (*)(int))"},
    {"?f@?A0x1234@@YAXXZ", "`anonymous namespace'::f(void)"},
    // 64-bit manglings: __ptr64 and the this qualifiers go
    {"?f2@CApp@@QEAAXXZ", "CApp::f2(void)"},
    {"?f3@CApp@@QEBAXPEAH@Z", "CApp::f3(int *)"},
    {"?dllmain_raw@@YAHQEAUHINSTANCE__@@KQEAX@Z",
     "dllmain_raw(struct HINSTANCE__ * const,unsigned long,void * const)"},
    // this qualifiers of every kind
    {"?f@A@@QCEXXZ", "A::f(void)"},
    {"?f@A@@QGAEXXZ", "A::f(void)"},
    {"?f@A@@QHAEXXZ", "A::f(void)"},
};

// Text and return value are checked separately, since a failed call also fills the buffer.
TEST(Undecorate, WindowsSpelling)
{
    for (const case_t& c : k_known) {
        bool ok = false;
        EXPECT_EQ(undecorate(c.decorated, &ok), c.undecorated) << c.decorated;
        EXPECT_TRUE(ok) << c.decorated;
    }
}

TEST(Undecorate, NamesThatStayAsTheyAre)
{
    // Plain C names, prefixed imports and thunks, fragments, and names with something left over
    // after a valid start. A half-read name counts as a failure: no part of the undecorated text
    // may show.
    const char* const names[] = {
        "_printf", "_WinMain@16", "main", "__imp_?Run@CApp@@QAEXXZ", "@ILT+0(?f@@YAXXZ)", "?",
        "??", "?@", "?f@@YAXH0@Z",   // a back reference to a one-letter type does not exist
        "?Run@CApp@@QAEXXZ junk",    // read only in part
        "?Run@CApp@@QAEXXZZ", "\xb2\xe2\xca\xd4", "",
    };
    for (const char* n : names) {
        bool ok = true;
        EXPECT_EQ(undecorate(n, &ok), n);
        EXPECT_FALSE(ok) << n;
    }
    // This name is 8 characters longer than UNDNAME_MAX_DECORATED, so it is refused; its copy is
    // still cut to the 4095 characters that fit.
    std::string very_long = "?" + std::string(UNDNAME_MAX_DECORATED, 'a') + "@@YAXXZ";
    bool ok = true;
    EXPECT_EQ(undecorate(very_long, &ok), very_long.substr(0, 4095));
    EXPECT_FALSE(ok);
}

TEST(Undecorate, OutputIsBoundedAndTerminated)
{
    const std::string full = "std::vector<int,class std::allocator<int> >::push_back(int const &)";
    const char* name = "?push_back@?$vector@HV?$allocator@H@std@@@std@@QAEXABH@Z";
    // Size 1 has room for the terminator only. Size 44 ends right after the 43 characters of the
    // class name, 45 takes in one colon more, and the last two sizes fall one short of the full
    // text and fit it exactly.
    for (int size : {1, 2, 9, 44, 45, int(full.size()), int(full.size()) + 1}) {
        // Eight spare bytes follow the size that is passed on, so a write past the end shows up as
        // a changed filler byte instead of damaging the heap.
        std::vector<char> out(size_t(size) + 8, '\x7f');
        // Cutting the text short is not a failure: the call still returns true.
        EXPECT_TRUE(undecorate_symbol(name, out.data(), size));
        size_t n = std::strlen(out.data());
        EXPECT_LT(n, size_t(size));
        EXPECT_EQ(std::string(out.data()), full.substr(0, size_t(size - 1)));
        EXPECT_EQ(out[size_t(size)], '\x7f') << "written past out_size " << size;
    }
    // The failure path must respect the size as well: with one byte, the copied name shrinks to an
    // empty string.
    char one[1] = {'x'};
    EXPECT_FALSE(undecorate_symbol("_printf", one, 1));
    EXPECT_EQ(one[0], '\0');
    // Without a buffer nothing can be written and the call just returns false. Without a name, the
    // buffer is still terminated.
    EXPECT_FALSE(undecorate_symbol("?Run@CApp@@QAEXXZ", nullptr, 16));
    EXPECT_FALSE(undecorate_symbol(nullptr, one, 1));
    EXPECT_EQ(one[0], '\0');

    // A function of many class-type parameters whose text is far longer than 4095 bytes.
    std::string big = "?f@@YAXVa" + std::string(60, 'x') + "@@";
    // Each three-letter back reference expands to "class " plus a 61-letter name. With the first
    // parameter that makes 121 types and 8230 characters, about twice what the buffer holds.
    for (int i = 0; i < 120; i++) big += "V1@";   // 0 is "f", 1 the long class
    big += "@Z";
    bool ok = false;
    std::string text = undecorate(big, &ok);
    EXPECT_TRUE(ok);
    // The result fills the buffer to its last usable byte and still counts as undecorated.
    EXPECT_EQ(text.size(), 4095u);
    EXPECT_EQ(text.compare(0, 8, "f(class "), 0);
}

// Each level repeats the template of the level below twice through a back reference, so the
// text doubles per level: 400 levels fit in 4 KB of decorated name.
std::string doubling_name(int levels)
{
    // Level 0 is A<int>. Each further level adds only 10 characters to the name, 4017 in total at
    // 400 levels, while the number of innermost A<int> doubles.
    std::string t = "?$A@H@";
    for (int i = 0; i < levels; i++) t = "?$A@V" + t + "@V1@@";
    return "?f@@YAXV" + t + "@@Z";
}

TEST(Undecorate, ExponentialNamesStayDecorated)
{
    bool ok = false;
    std::string small = undecorate(doubling_name(3), &ok);
    EXPECT_TRUE(ok);
    // Three levels give 2^3 = 8 copies of A<int>, few enough to be written out.
    EXPECT_EQ(small, "f(class A<class A<class A<class A<int>,class A<int> >,class A<class A<int>,"
                     "class A<int> > >,class A<class A<class A<int>,class A<int> >,class A<class "
                     "A<int>,class A<int> > > >)");
    // At 24 levels the full text would hold 2^24 copies of "class A<int>", over 200 million
    // characters. The call has to give up before producing them and hand back the name, which fits
    // the buffer uncut.
    for (int levels : {24, 60, 400}) {
        std::string name = doubling_name(levels);
        ASSERT_LE(name.size(), size_t(UNDNAME_MAX_DECORATED));
        EXPECT_EQ(undecorate(name, &ok), name);
        EXPECT_FALSE(ok);
    }
    // The thread's budget is whole again for the next name.
    EXPECT_EQ(undecorate("?Run@CApp@@QAEXXZ"), "CApp::Run(void)");
}

TEST(Undecorate, DeepNestingDoesNotExhaustTheStack)
{
    std::string ptrs = "?f@@YAX" + std::string(2000, 'P');
    // Puts an A after each P, giving 2000 times "PA": a pointer to a pointer and so on, down to
    // the int that the H adds.
    for (int i = 0; i < 2000; i++) ptrs.insert(7 + 2 * i + 1, "A");
    ptrs.resize(7 + 4000);
    ptrs += "H@Z";
    bool ok = false;
    // The text is 4006 characters long, 2000 stars included, so it still fits the default buffer
    // and the depth alone is what is tried.
    std::string text = undecorate(ptrs, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text.compare(0, 12, "f(int * * * "), 0);
    // The same depth question for templates: 900 class templates, each the argument of the one
    // around it.
    std::string templ = "?f@@YAX";
    for (int i = 0; i < 900; i++) templ += "V?$A@";
    templ += "H";
    for (int i = 0; i < 900; i++) templ += "@@";
    templ += "@Z";
    undecorate(templ, &ok);   // whatever it gives, it must come back
}

TEST(Undecorate, ThreadsKeepTheirOwnBudget)
{
    // Both threads run the same sequence, so their results must match item by item. Each fills a
    // vector of its own, which needs no lock as long as it is read only after the joins.
    auto work = [](std::vector<std::string>* results) {
        for (int i = 0; i < 2000; i++) {
            results->push_back(undecorate(k_known[size_t(i) % (sizeof k_known / sizeof *k_known)].decorated));
            // Every hundredth round uses up the budget while the other thread is at work. If the
            // two shared one, ordinary names on the other side could come back still decorated.
            if (i % 100 == 0) undecorate(doubling_name(40));
        }
    };
    std::vector<std::string> a, b;
    std::thread ta(work, &a), tb(work, &b);
    ta.join();
    tb.join();
    ASSERT_EQ(a.size(), 2000u);
    EXPECT_EQ(a, b);
    // Equal lists could be equally wrong, so one entry is compared with its known text.
    EXPECT_EQ(a[0], k_known[0].undecorated);
}

TEST(Undecorate, Available) { EXPECT_TRUE(undecorator_available()); }

// LLVM text in, Windows spelling out: the rules the examples above do not all reach.
TEST(Normalise, LlvmTextRules)
{
    // Qualifiers after the outer parameter list go, but those inside a function pointer type stay.
    // ">>" is split when it closes templates and kept in operator names. "ctor" is spelled out
    // only inside certain quoted special names, so a function called ctor keeps its name, and so
    // does the lower-case "eh vector copy ctor iterator".
    const case_t cases[] = {
        {"A::f(void) const &", "A::f(void)"},
        {"A::f(void) volatile __restrict", "A::f(void)"},
        {"f(void (__thiscall A::*)(void) const)", "f(void (A::*)(void) const)"},
        {"const volatile A::`vftable'", "A::`vftable'"},
        {"f(int __unaligned *, int *__restrict, int *__ptr64 const)", "f(int *,int *,int * const)"},
        {"std::operator>><char, struct std::char_traits<char>>(int)",
         "std::operator>><char,struct std::char_traits<char> >(int)"},
        {"A<int>::operator>(int)", "A<int>::operator>(int)"},
        {"A<int>::operator>>=(int)", "A<int>::operator>>=(int)"},
        {"A<B<C<<lambda_1>>>>::f(void)", "A<B<C<<lambda_1> > > >::f(void)"},
        {"A::`eh vector copy ctor iterator'(void)", "A::`eh vector copy ctor iterator'(void)"},
        {"A::`EH vector copy ctor iterator'(void)", "A::`eh vector copy constructor iterator'(void)"},
        {"A::`copy ctor closure'(void)", "A::`copy constructor closure'(void)"},
        {"ctor(struct dtor __cdecl_x *)", "ctor(struct dtor __cdecl_x *)"},
        {"A::`RTTI Base Class Descriptor at (0, -1, 0, 64)'", "A::`RTTI Base Class Descriptor at (0,-1,0,64)'"},
        {"f(char **, int *&, int *&&)", "f(char * *,int * &,int * &&)"},
    };
    for (const case_t& c : cases) {
        char out[256];
        normalise_undecorated(c.decorated, std::strlen(c.decorated), out, sizeof out);
        EXPECT_STREQ(out, c.undecorated) << c.decorated;
    }
    char small[6];
    // The return value counts the characters written without the terminator: "f(int,int)" is cut
    // to 5 in a buffer of 6.
    EXPECT_EQ(normalise_undecorated("f(int, int)", 11, small, sizeof small), 5u);
    EXPECT_STREQ(small, "f(int");
}

// Names from the public lists of real maps: every one comes back within bounds; one that
// undecorates has lost the decoration and every keyword the flags leave out.
TEST(Undecorate, RealMapNames)
{
    std::ifstream in(CELDRA_FIXTURES "/undname/publics.txt");
    // Without this stop, a missing list would run the loop zero times.
    ASSERT_TRUE(in.good());
    std::string name;
    int total = 0, undecorated = 0;
    while (std::getline(in, name)) {
        total++;
        // The 16 bytes past the stated size are there to catch an overrun.
        std::vector<char> out(4096 + 16, '\x7f');
        bool ok = undecorate_symbol(name.c_str(), out.data(), 4096);
        std::string text(out.data());
        ASSERT_LE(text.size(), 4095u) << name;
        EXPECT_EQ(out[4096], '\x7f') << name;
        // A refused name must come back unchanged, and the spelling rules below do not apply to
        // it.
        if (!ok) {
            EXPECT_EQ(text, name);
            continue;
        }
        undecorated++;
        EXPECT_NE(text[0], '?') << name;
        // The space before and the quote after ctor and dtor limit the match to the special names,
        // so functions that merely contain those letters pass.
        for (const char* word : {"__cdecl", "__thiscall", "__stdcall", "__ptr64", ", ", " ctor'", " dtor'"})
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << text;
        // The first ">>" may only be the one in "operator>>", which starts 8 letters into that
        // word. Without such an operator there must be none, as closing template brackets are
        // written "> >".
        EXPECT_EQ(text.find(">>"), text.find("operator>>") == std::string::npos
                                       ? std::string::npos
                                       : text.find("operator>>") + 8)
            << text;
    }
    // These lower limits keep the test from passing when the list has shrunk or when most names
    // are merely copied through.
    EXPECT_GT(total, 100);
    // The list holds about 50 plain C names; the decorated ones all undecorate.
    EXPECT_GE(undecorated, 160);
}

} // namespace
