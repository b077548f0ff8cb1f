/* The grammar of document text and of formula text. A document's statements
   are handed to the reader as they are reduced; a bad statement, a bad
   formula among them, is skipped up to its ';' and kept as it stands, while
   a formula text with a fault gives no tree. */

%require "3.2"
%define api.pure full
%define api.prefix {doc}
%define api.token.prefix {TOK_}
%define parse.error simple
%param {DocumentReader* reader}

%code requires {
#include "document/DocumentParseContext.h"
}

%code {
#include "document/DocumentReader.h"
#include "formula/CopyTree.h"
#include "formula/FormulaNode.h"

#include <cstdlib>

int doclex(DOCSTYPE* value, DocumentReader* reader);
void docerror(DocumentReader* reader, const char* message);

/* Deep enough for a formula far beyond the reader's limits (a chain of
   powers stacks every operand before the first is reduced), so that such a
   formula is refused by those limits and kept; the stacks never grow beyond
   it. */
#define YYMAXDEPTH (1 << 20)
#define YYINITDEPTH 200

/* A formula beyond the reader's limits is a fault its statement recovers
   from, kept as it stands; one that memory refused stops the read. */
#define SETTLE(call)                  \
    do {                              \
        if (!(call)) {                \
            if (reader->OverLimit())  \
                YYERROR;              \
            YYABORT;                  \
        }                             \
    } while (0)
}

%union {
    double number;
    int32_t id;
    char* text;
    char16_t* wide;
    TextBlock* box;
    DataTable* table;
    GlobalHandle handle;
    ByteRun run;
    ParsedExpr expr;
}

%token DOCUMENT_START FORMULA_START
%token <id> KEYWORD Letter
%token FONT_NAME SLIDER_VARIABLE PARAMETER EXPR
%token <handle> PrintData
%token <run> PictureData
%token <box> TextBlock
%token <table> TableData
%token <id> Symbol
%token <number> StatementNumber FormulaNumber
%token <text> Name FontText
%token <wide> QuotedText
%token VectorKeyword BadChar

%type <expr> e

%destructor { reader->DiscardFormula($$.node); } <expr>
%destructor { std::free($$); } Name
%destructor { std::free($$); } <wide>
%destructor { std::free($$.bytes); } <run>
%destructor { reader->DiscardTextBox($$); } <box>
%destructor { reader->DiscardTable($$); } <table>
%destructor { BudgetGlobalFree($$); } <handle>

%left ','
%left '=' '<' '>'
%left '+' '-'
%left '*' '/'
%precedence UMINUS
%right '^'
%precedence '!'
%right '_'

%%

input
    : DOCUMENT_START statements             { if (!reader->EndDocument()) YYABORT; }
    | FORMULA_START e                       { reader->FormulaResult($2.node); }
    ;

statements
    : statement                             { reader->StatementEnded(); }
    | statements statement                  { reader->StatementEnded(); }
    ;

numbers
    : StatementNumber                      { reader->BeginNumbers($1); }
    | numbers StatementNumber              { reader->AddNumber($2); }
    ;

statement
    : KEYWORD ';'                           { reader->BeginNumbers(); reader->KeywordStatement($1); }
    | KEYWORD numbers ';'                   { reader->KeywordStatement($1); }
    | FONT_NAME FontText ';'               { reader->FontNameStatement($2); }
    | SLIDER_VARIABLE Letter ';'            { reader->SliderVariableStatement($2); }
    | PARAMETER Letter '=' StatementNumber ';' { reader->ParameterStatement($2, $4); }
    | EXPR e ';'                            { reader->ExprStatement($2.node); }
    | EXPR error ';'                        { reader->KeepBadFormula(); }
    | TextBlock ';'                        { reader->TextBlockStatement($1); }
    | TableData ';'                        { reader->TableStatement($1); }
    | PrintData ';'                        { BudgetGlobalFree($1); }
    | PictureData ';'                      { reader->BeginNumbers(); reader->PictureStatement($1); }
    | PictureData numbers ';'              { reader->PictureStatement($1); }
    | error ';'                             { reader->CountError(); reader->KeepSkippedStatement(); }
    | BadChar ';'                          { reader->CountError(); reader->KeepSkippedStatement(); }
    ;

e
    : e '+' e       { SETTLE(reader->Binary('+', &$$, $1, $3)); }
    | e '-' e       { SETTLE(reader->Binary('-', &$$, $1, $3)); }
    | e '*' e       { SETTLE(reader->Binary('*', &$$, $1, $3)); }
    | e '/' e       { SETTLE(reader->Binary('/', &$$, $1, $3)); }
    | e '^' e       { SETTLE(reader->Binary('^', &$$, $1, $3)); }
    | e '_' e       { SETTLE(reader->Binary('_', &$$, $1, $3)); }
    | e '=' e       { SETTLE(reader->Binary('=', &$$, $1, $3)); }
    | e '>' e       { SETTLE(reader->Binary('>', &$$, $1, $3)); }
    | e '<' e       { SETTLE(reader->Binary('<', &$$, $1, $3)); }
    | e ',' e       { SETTLE(reader->Binary(',', &$$, $1, $3)); }
    | e '!'         { SETTLE(reader->Unary('!', &$$, $1)); }
    | '-' e %prec UMINUS { SETTLE(reader->Unary('-', &$$, $2)); }
    | '|' e '|'     { SETTLE(reader->Unary('|', &$$, $2)); }
    | '(' e ')'     { SETTLE(reader->Unary('(', &$$, $2)); }
    | '[' e ']'     { SETTLE(reader->Unary('[', &$$, $2)); }
    | '?'           { SETTLE(reader->Leaf(&$$, MakePlaceholderNode())); }
    | FormulaNumber { SETTLE(reader->Leaf(&$$, reader->NumberNode($1))); }
    | Symbol        { SETTLE(reader->Leaf(&$$, reader->VariableNode(static_cast<uint32_t>($1)))); }
    | Name '(' e ')' { SETTLE(reader->Application(&$$, $1, $3)); }
    | VectorKeyword '(' e ')' { SETTLE(reader->Vector(&$$, $3)); }
    | Name          { SETTLE(reader->Leaf(&$$, reader->NameNode($1))); }
    | QuotedText   { SETTLE(reader->Leaf(&$$, reader->TextNode($1))); }
    ;

%%

void docerror(DocumentReader* reader, const char*)
{
    reader->CountError();
}
