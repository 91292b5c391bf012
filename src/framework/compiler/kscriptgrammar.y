// The KScript grammar. The build turns this file into the LALR(1) parser with lemon and fails
// on any conflict. Reduce actions build syntax-tree nodes (syntaxtree.h) through the helpers of
// kscriptactions.h; the driver feeding the terminals is kscriptparse.cpp.

%name KScriptParser
%token_prefix KST_
%token_type {KScriptToken}
%default_type {SyntaxNode *}
%extra_argument {KScriptParseContext *Ctx}
%start_symbol unit
// A fixed stack: deeper nesting is reported as an error instead of growing without bound.
%stack_size 10000

%include {
#include "framework/compiler/internal/kscriptactions.h"
// The generated driver fetches the extra argument and takes destructor arguments in places
// where this grammar uses neither.
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-parameter"
}

%syntax_error {
	// The terminals the state has an entry of its own for, in terminal order (defaults and
	// fallbacks are not listed).
	int expected[YYNTOKEN];
	int count = 0;
	unsigned state = yypParser->yytos->stateno;
	if (state <= YY_SHIFT_COUNT)
	{
		int offset = yy_shift_ofst[state];
		for (int j = 1; j < YYNTOKEN; j++)
		{
			int slot = offset + j;
			if (slot >= 0 && slot < YY_NLOOKAHEAD && yy_lookahead[slot] == j) expected[count++] = j;
		}
	}
	Ctx->ReportSyntaxError(yymajor, expected, count);
	(void)yyminor;
}

%stack_overflow {
	Ctx->ReportStackOverflow();
}

%parse_failure {
	Ctx->ParseFailed = true;
}

%parse_accept {
	DebugPrintf(4, "Input accepted\n");
}

// The terminals in the order their numbers are fixed (error lists print in this order).
%token EQ MULEQ DIVEQ MODEQ ADDEQ SUBEQ LSHEQ RSHEQ ANDEQ OREQ XOREQ URSHEQ QUESTION COLON
	OROR ANDAND EQEQ NEQ APPROXEQ LT GT LTEQ GTEQ LTGTEQ IS DOTDOT OR XOR AND LSH RSH URSH SUB ADD
	MUL DIV MOD CROSSPROD DOTPROD POW UNUSED41 INCR DECR DOT LPAREN LBRACKET SCOPE ENDOFFILE
	SEMICOLON COMMA INCLUDE EXTEND CLASS IDENTIFIER ABSTRACT FINAL NATIVE UI PLAY REPLACES VERSION
	STRCONST RPAREN SEALED ACTION DEFAULT COLOR LBRACE RBRACE MIXIN PROPERTY FLAGDEF INTCONST
	INTERNAL STRUCT CLEARSCOPE CONST ENUM STATES NWS STOP WAIT FAIL LOOP GOTO SUPER BRIGHT FAST SLOW
	NODELAY CANRAISE OFFSET LIGHT SBYTE BYTE SHORT USHORT INT UINT BOOL FLOAT DOUBLE VECTOR2 VECTOR3
	VECTOR4 NAME SOUND STATE LET ATSIGN READONLY STRING MAP MAPITERATOR ARRAY VOID UNUSED117
	UNUSED118 UNUSED119 UNUSED120 FN RBRACKET DEPRECATED STATIC PRIVATE PROTECTED LATENT META
	TRANSIENT VIRTUAL OVERRIDE VARARG VIRTUALSCOPE ELLIPSIS IN OUT OPTIONAL TILDE BANG SIZEOF
	ALIGNOF UINTCONST FLOATCONST NAMECONST FALSE TRUE NULLPTR STATICCONST CONTINUE BREAK RETURN DO
	FOR FOREACH WHILE UNTIL IF ELSE SWITCH CASE.

%fallback IDENTIFIER DEFAULT COLOR PROPERTY SBYTE BYTE SHORT USHORT INT UINT BOOL FLOAT DOUBLE
	VECTOR2 VECTOR3 VECTOR4 NAME SOUND STATE STRING MAP MAPITERATOR ARRAY VOID UNUSED117 UNUSED118
	UNUSED119 UNUSED120.

// An else belongs to the nearest if.
%nonassoc IF.
%nonassoc ELSE.
%right EQ MULEQ DIVEQ MODEQ ADDEQ SUBEQ LSHEQ RSHEQ ANDEQ OREQ XOREQ URSHEQ.
%right QUESTION COLON.
%left OROR.
%left ANDAND.
%left EQEQ NEQ APPROXEQ.
%left LT GT LTEQ GTEQ LTGTEQ IS.
%left DOTDOT.
%left OR.
%left XOR.
%left AND.
%left LSH RSH URSH.
%left SUB ADD.
%left MUL DIV MOD CROSSPROD DOTPROD.
%left POW.
%left SCOPE.

%type class_quals {ClassQuals}
%type struct_quals {StructQuals}
%type opt_enum_base {TypeCodeValue}
%type int_type_keyword {TypeCodeValue}
%type basic_type_keyword {TypeCodeValue}
%type decl_flag {FlagValue}
%type opt_const {FlagValue}
%type param_quals {FlagValue}
%type function_scope {uint32_t}
%type while_or_until {KeywordValue}
%type opt_deprecation_text {TextValue}
%type declarator_rest {DeclaratorRest}
%type state_options {StateOptions}
%type state_mode_on {int}

// ---- translation unit and type declarations ----

unit ::= top_list(A). { Ctx->Tree->TopNode = A; DebugPrintf(4, "Parse complete\n"); }

top_list(X) ::= . { X = nullptr; }
top_list(X) ::= top_list(A) top_decl(B). { X = TolerantAppend(A, B); }
top_list(X) ::= error. { X = nullptr; }
top_list(X) ::= top_list(A) ENDOFFILE. { X = A; }

top_decl(X) ::= top_mixin(A). { X = A; }
top_decl(X) ::= class_def(A). { X = A; }
top_decl(X) ::= struct_def(A). { X = A; }
top_decl(X) ::= enum_def(A). { X = A; }
top_decl(X) ::= const_def(A). { X = A; }
top_decl(X) ::= include_directive. { X = nullptr; }

include_directive ::= INCLUDE string_seq(A). { Ctx->AddInclude(Ctx->EndString(A)); }

class_def(X) ::= class_head(A) class_body(B). { static_cast<ClassNode *>(A)->Members = B; X = A; }

class_head(X) ::= EXTEND CLASS(T) IDENTIFIER(N). {
	auto *c = Ctx->Make<ClassNode>(NK_Class, T.Line);
	c->Name = TokenName(N);
	c->QualifierFlags = DF_Extension;
	X = c;
}
class_head(X) ::= CLASS(T) IDENTIFIER(N) opt_parent(P) class_quals(Q). {
	auto *c = Ctx->Make<ClassNode>(NK_Class, T.Line);
	c->Name = TokenName(N);
	c->BaseClass = AsIdentifier(P);
	c->QualifierFlags = Q.Flags;
	c->ReplacedClass = Q.Replaced;
	c->RequiredVersion = Q.Version;
	c->SealedTo = Q.Sealed;
	X = c;
}

opt_parent(X) ::= . { X = nullptr; }
opt_parent(X) ::= COLON dotted_name(A). { X = A; }

class_quals(X) ::= . { X = ClassQuals{}; }
class_quals(X) ::= class_quals(A) ABSTRACT. { X = A; X.Flags |= DF_Abstract; }
class_quals(X) ::= class_quals(A) FINAL. { X = A; X.Flags |= DF_Final; }
class_quals(X) ::= class_quals(A) NATIVE. { X = A; X.Flags |= DF_Native; }
class_quals(X) ::= class_quals(A) UI. { X = A; X.Flags |= DF_UI; }
class_quals(X) ::= class_quals(A) PLAY. { X = A; X.Flags |= DF_Play; }
class_quals(X) ::= class_quals(A) REPLACES dotted_name(B). { X = A; X.Replaced = AsIdentifier(B); }
class_quals(X) ::= class_quals(A) VERSION LPAREN STRCONST(S) RPAREN. {
	X = A;
	X.Flags |= DF_Version;
	X.Version = TokenVersion(S);
}
class_quals(X) ::= class_quals(A) SEALED LPAREN name_list(B) RPAREN. {
	X = A;
	X.Flags |= DF_Sealed;
	X.Sealed = AsIdentifier(B);
}

dotted_name(X) ::= IDENTIFIER(N). { X = Ctx->MakeIdentifier(TokenName(N), N.Line); }
dotted_name(X) ::= ACTION(T). { X = Ctx->MakeIdentifier(FName("Action"), T.Line); }
dotted_name(X) ::= dotted_name(A) DOT IDENTIFIER(N). { X = Ctx->AppendDotted(A, TokenName(N)); }
dotted_name(X) ::= dotted_name(A) DOT DEFAULT. { X = Ctx->AppendDotted(A, FName("Default")); }
dotted_name(X) ::= dotted_name(A) DOT COLOR. { X = Ctx->AppendDotted(A, FName("Color")); }

class_body(X) ::= SEMICOLON class_members(A) ENDOFFILE. { X = A; }
class_body(X) ::= LBRACE class_members(A) RBRACE. { X = A; }

class_members(X) ::= . { X = nullptr; }
class_members(X) ::= class_members(A) class_member(B). { X = TolerantAppend(A, B); }

class_member(X) ::= declaration(A). { X = A; }
class_member(X) ::= mixin_use(A). { X = A; }
class_member(X) ::= enum_def(A). { X = A; }
class_member(X) ::= struct_def(A). { X = A; }
class_member(X) ::= states_def(A). { X = A; }
class_member(X) ::= defaults_def(A). { X = A; }
class_member(X) ::= const_def(A). { X = A; }
class_member(X) ::= property_def(A). { X = A; }
class_member(X) ::= flag_def(A). { X = A; }
class_member(X) ::= static_array_def(A). { X = A; }

mixin_use(X) ::= MIXIN(T) IDENTIFIER(N) SEMICOLON. {
	auto *m = Ctx->Make<MixinStmtNode>(NK_MixinStmt, T.Line);
	m->MixinName = TokenName(N);
	X = m;
}

property_def(X) ::= PROPERTY(T) IDENTIFIER(N) COLON field_name_list(F) SEMICOLON. {
	auto *p = Ctx->Make<PropertyNode>(NK_Property, T.Line);
	p->Name = TokenName(N);
	p->FieldNames = AsIdentifier(F);
	X = p;
}

flag_def(X) ::= FLAGDEF(T) IDENTIFIER(N) COLON IDENTIFIER(F) COMMA INTCONST(B) SEMICOLON. {
	auto *f = Ctx->Make<FlagDefNode>(NK_FlagDef, T.Line);
	f->Name = TokenName(N);
	f->FieldName = TokenName(F);
	f->BitSpec = B.Int;
	X = f;
}
flag_def(X) ::= FLAGDEF(T) INTERNAL IDENTIFIER(N) COLON IDENTIFIER(F) COMMA INTCONST(B) SEMICOLON. {
	auto *f = Ctx->Make<FlagDefNode>(NK_FlagDef, T.Line);
	f->Name = TokenName(N);
	f->FieldName = TokenName(F);
	f->BitSpec = B.Int | 0x10000;
	X = f;
}

field_name_list(X) ::= IDENTIFIER(N). { X = Ctx->MakeIdentifier(TokenName(N), N.Line); }
field_name_list(X) ::= name_list(A) COMMA IDENTIFIER(N). {
	X = Ctx->StrictAppend(A, Ctx->MakeIdentifier(TokenName(N), N.Line));
}

name_list(X) ::= IDENTIFIER(N). { X = Ctx->MakeIdentifier(TokenName(N), N.Line); }
name_list(X) ::= name_list(A) COMMA IDENTIFIER(N). {
	X = Ctx->StrictAppend(A, Ctx->MakeIdentifier(TokenName(N), N.Line));
}

struct_def(X) ::= STRUCT(T) IDENTIFIER(N) struct_quals(Q) LBRACE struct_body(B) RBRACE opt_semicolon. {
	auto *s = Ctx->Make<StructNode>(NK_Struct, T.Line);
	s->Name = TokenName(N);
	s->QualifierFlags = Q.Flags;
	s->RequiredVersion = Q.Version;
	s->Members = B;
	X = s;
}
struct_def(X) ::= EXTEND STRUCT(T) IDENTIFIER(N) LBRACE struct_body(B) RBRACE opt_semicolon. {
	auto *s = Ctx->Make<StructNode>(NK_Struct, T.Line);
	s->Name = TokenName(N);
	s->QualifierFlags = DF_Extension;
	s->Members = B;
	X = s;
}

struct_quals(X) ::= . { X = StructQuals{}; }
struct_quals(X) ::= struct_quals(A) UI. { X = A; X.Flags |= DF_UI; }
struct_quals(X) ::= struct_quals(A) PLAY. { X = A; X.Flags |= DF_Play; }
struct_quals(X) ::= struct_quals(A) CLEARSCOPE. { X = A; X.Flags |= DF_ClearScope; }
struct_quals(X) ::= struct_quals(A) NATIVE. { X = A; X.Flags |= DF_Native; }
struct_quals(X) ::= struct_quals(A) VERSION LPAREN STRCONST(S) RPAREN. {
	X = A;
	X.Flags |= DF_Version;
	X.Version = TokenVersion(S);
}

struct_body(X) ::= . { X = nullptr; }
struct_body(X) ::= error. { X = nullptr; }
struct_body(X) ::= struct_members(A). { X = A; }

struct_members(X) ::= struct_member(A). { X = A; }
struct_members(X) ::= struct_members(A) struct_member(B). { X = Ctx->StrictAppend(A, B); }

struct_member(X) ::= declaration(A). { X = A; }
struct_member(X) ::= enum_def(A). { X = A; }
struct_member(X) ::= const_def(A). { X = A; }
struct_member(X) ::= static_array_def(A). { X = A; }
struct_member(X) ::= flag_def(A). { X = A; }

const_def(X) ::= CONST(T) IDENTIFIER(N) EQ expr(E) SEMICOLON. {
	auto *c = Ctx->Make<ConstantDefNode>(NK_ConstantDef, T.Line);
	c->Name = TokenName(N);
	c->ValueExpr = E;
	X = c;
}

enum_def(X) ::= ENUM(T) IDENTIFIER(N) opt_enum_base(B) LBRACE opt_enum_items(I) RBRACE(R) opt_semicolon. {
	X = Ctx->MakeEnum(TokenName(N), B.Code, I, T.Line, R.Line);
}

opt_enum_base(X) ::= . { X = TypeCodeValue{ BT_IntAuto, 0 }; }
opt_enum_base(X) ::= COLON int_type_keyword(A). { X = A; }

enum_items(X) ::= error. { X = nullptr; }
enum_items(X) ::= enum_item(A). { X = A; }
enum_items(X) ::= enum_items(A) COMMA enum_item(B). { X = Ctx->StrictAppend(A, B); }

opt_enum_items(X) ::= . { X = nullptr; }
opt_enum_items(X) ::= enum_items(A) opt_comma. { X = A; }

enum_item(X) ::= IDENTIFIER(N). {
	auto *c = Ctx->Make<ConstantDefNode>(NK_ConstantDef, N.Line);
	c->Name = TokenName(N);
	X = c;
}
enum_item(X) ::= IDENTIFIER(N) EQ expr(E). {
	auto *c = Ctx->Make<ConstantDefNode>(NK_ConstantDef, N.Line);
	c->Name = TokenName(N);
	c->ValueExpr = E;
	X = c;
}

opt_semicolon ::= .
opt_semicolon ::= SEMICOLON.
opt_comma ::= .
opt_comma ::= COMMA.

top_mixin(X) ::= mixin_def(A). { X = A; }

mixin_def(X) ::= MIXIN(T) CLASS IDENTIFIER(N) LBRACE mixin_members(M) RBRACE. {
	auto *m = Ctx->Make<MixinDefNode>(NK_MixinDef, T.Line);
	m->Name = TokenName(N);
	m->Members = M;
	X = m;
}

mixin_members(X) ::= . { X = nullptr; }
mixin_members(X) ::= mixin_members(A) mixin_member(B). { X = TolerantAppend(A, B); }

mixin_member(X) ::= declaration(A). { X = A; }
mixin_member(X) ::= enum_def(A). { X = A; }
mixin_member(X) ::= struct_def(A). { X = A; }
mixin_member(X) ::= states_def(A). { X = A; }
mixin_member(X) ::= defaults_def(A). { X = A; }
mixin_member(X) ::= const_def(A). { X = A; }
mixin_member(X) ::= property_def(A). { X = A; }
mixin_member(X) ::= flag_def(A). { X = A; }
mixin_member(X) ::= static_array_def(A). { X = A; }

// ---- states and default blocks ----

states_def(X) ::= STATES(T) opt_paren_names(S) state_mode_on LBRACE state_items(I) RBRACE. {
	auto *s = Ctx->Make<StatesNode>(NK_States, T.Line);
	s->Parts = I;
	s->ScopeNames = AsIdentifier(S);
	X = s;
}

opt_paren_names(X) ::= . { X = nullptr; }
opt_paren_names(X) ::= LPAREN name_list(A) RPAREN. { X = A; }

state_mode_on(X) ::= . { Ctx->StateModeOn(); X = 0; }

state_items(X) ::= . { X = nullptr; }
state_items(X) ::= error. { X = nullptr; }
state_items(X) ::= state_items(A) state_line(B). { X = TolerantAppend(A, B); }
state_items(X) ::= state_items(A) state_label(B). { X = TolerantAppend(A, B); }
state_items(X) ::= state_items(A) state_flow_stmt(B). { X = TolerantAppend(A, B); }

state_label(X) ::= NWS(W) COLON. {
	auto *l = Ctx->Make<StateLabelNode>(NK_StateLabel, W.Line);
	l->LabelName = TokenName(W);
	X = l;
}

state_flow_stmt(X) ::= state_flow(A) state_mode_on SEMICOLON. { X = A; }

state_flow(X) ::= STOP(T). { X = Ctx->Make<StateStopNode>(NK_StateStop, T.Line); }
state_flow(X) ::= WAIT(T). { X = Ctx->Make<StateWaitNode>(NK_StateWait, T.Line); }
state_flow(X) ::= FAIL(T). { X = Ctx->Make<StateFailNode>(NK_StateFail, T.Line); }
state_flow(X) ::= LOOP(T). { X = Ctx->Make<StateLoopNode>(NK_StateLoop, T.Line); }
state_flow(X) ::= GOTO(T) dotted_name(L) opt_goto_offset(O). { X = Ctx->MakeGoto(nullptr, L, O, T.Line); }
state_flow(X) ::= GOTO(T) IDENTIFIER(Q) SCOPE dotted_name(L) opt_goto_offset(O). {
	X = Ctx->MakeGoto(Ctx->MakeIdentifier(TokenName(Q), Q.Line), L, O, T.Line);
}
state_flow(X) ::= GOTO(T) SUPER(S) SCOPE dotted_name(L) opt_goto_offset(O). {
	X = Ctx->MakeGoto(Ctx->MakeIdentifier(FName("Super"), S.Line), L, O, T.Line);
}

opt_goto_offset(X) ::= . { X = nullptr; }
opt_goto_offset(X) ::= ADD expr(A). { X = A; }

state_line(X) ::= NWS(S) NWS(F) expr(D) state_options(O) state_action(A). {
	auto *l = Ctx->Make<StateLineNode>(NK_StateLine, S.Line);
	l->SpriteText = Ctx->NameText(S);
	l->FrameText = Ctx->NameText(F);
	l->DurationExpr = D;
	l->Options = O.Options;
	l->OffsetPair = O.Offsets;
	l->LightNames = O.Lights;
	l->ActionCall = A;
	X = l;
}

state_options(X) ::= . { X = StateOptions{}; }
state_options(X) ::= state_options(A) BRIGHT. { X = A; X.Options |= SLO_Bright; }
state_options(X) ::= state_options(A) FAST. { X = A; X.Options |= SLO_Fast; }
state_options(X) ::= state_options(A) SLOW. { X = A; X.Options |= SLO_Slow; }
state_options(X) ::= state_options(A) NODELAY. { X = A; X.Options |= SLO_NoDelay; }
state_options(X) ::= state_options(A) CANRAISE. { X = A; X.Options |= SLO_CanRaise; }
state_options(X) ::= state_options(A) OFFSET LPAREN expr(B) COMMA expr(C) RPAREN. {
	X = A;
	X.Offsets = Ctx->StrictAppend(B, C);
}
state_options(X) ::= state_options(A) LIGHT LPAREN light_list(B) RPAREN. { X = A; X.Lights = B; }

light_list(X) ::= STRCONST(S). { X = Ctx->MakeString(S.String, S.Line); }
light_list(X) ::= light_list(A) COMMA STRCONST(S). { X = Ctx->StrictAppend(A, Ctx->MakeString(S.String, S.Line)); }

state_action(X) ::= LBRACE(T) statement_list(A) state_mode_on RBRACE. {
	auto *c = Ctx->Make<CompoundStmtNode>(NK_CompoundStmt, T.Line);
	c->Statements = A;
	X = c;
}
state_action(X) ::= LBRACE state_mode_on RBRACE. { X = nullptr; }
state_action(X) ::= LBRACE error state_mode_on RBRACE. { X = nullptr; }
state_action(X) ::= opt_action_call(A) state_mode_on SEMICOLON. { X = A; }

opt_action_call(X) ::= . { X = nullptr; }
opt_action_call(X) ::= IDENTIFIER(N) opt_call_args(A). {
	auto *call = Ctx->Make<ExprFuncCallNode>(NK_ExprFuncCall, N.Line);
	call->Op = PEX_Call;
	call->Callee = AsExpr(Ctx->MakeExprId(TokenName(N), N.Line));
	call->Arguments = AsParm(A);
	X = call;
}

opt_call_args(X) ::= . { X = nullptr; }
opt_call_args(X) ::= LPAREN argument_list(A) RPAREN. { X = A; }

defaults_def(X) ::= DEFAULT LBRACE(T) RBRACE. { X = Ctx->Make<DefaultNode>(NK_Default, T.Line); }
defaults_def(X) ::= DEFAULT LBRACE(T) default_items(A) RBRACE. {
	auto *d = Ctx->Make<DefaultNode>(NK_Default, T.Line);
	d->Statements = A;
	X = d;
}
defaults_def(X) ::= DEFAULT LBRACE(T) error RBRACE. { X = Ctx->Make<DefaultNode>(NK_Default, T.Line); }

default_items(X) ::= default_item(A). { X = A; }
default_items(X) ::= default_items(A) default_item(B). { X = TolerantAppend(A, B); }

default_item(X) ::= SEMICOLON. { X = nullptr; }
default_item(X) ::= error SEMICOLON. { X = nullptr; }
default_item(X) ::= property_assign(A). { X = A; }
default_item(X) ::= flag_assign(A). { X = A; }

flag_assign(X) ::= ADD dotted_name(A). { X = Ctx->MakeFlagStmt(A, true); }
flag_assign(X) ::= SUB dotted_name(A). { X = Ctx->MakeFlagStmt(A, false); }

property_assign(X) ::= dotted_name(A) expr_list(B) SEMICOLON. { X = Ctx->MakePropertyStmt(A, B); }
property_assign(X) ::= dotted_name(A) SEMICOLON. { X = Ctx->MakePropertyStmt(A, nullptr); }

// ---- member declarations and parameters ----

declaration(X) ::= decl_flags(F) return_types(T) declarator_rest(R). { X = Ctx->MakeDeclaration(F, T, R); }

declarator_rest(X) ::= IDENTIFIER(N) LPAREN param_list(P) RPAREN opt_const(C) function_body(B). {
	X = DeclaratorRest{};
	X.Params = static_cast<FuncParamDeclNode *>(P);
	X.Body = static_cast<CompoundStmtNode *>(B);
	X.FuncName = N.Int;
	X.ConstFlag = C.Flags;
	X.Line = N.Line;
}
declarator_rest(X) ::= var_names(A) SEMICOLON. {
	X = DeclaratorRest{};
	X.Names = static_cast<VarNameNode *>(A);
	X.Line = LineOf(A);
}
declarator_rest(X) ::= error SEMICOLON(T). {
	X = DeclaratorRest{};
	X.Line = T.Line;
}

var_name(X) ::= IDENTIFIER(N). {
	auto *v = Ctx->Make<VarNameNode>(NK_VarName, N.Line);
	v->Name = TokenName(N);
	X = v;
}
var_name(X) ::= IDENTIFIER(N) array_dims(D). {
	auto *v = Ctx->Make<VarNameNode>(NK_VarName, N.Line);
	v->Name = TokenName(N);
	v->ArrayDims = D;
	X = v;
}

var_names(X) ::= var_name(A). { X = A; }
var_names(X) ::= var_names(A) COMMA var_name(B). { X = Ctx->StrictAppend(A, B); }

decl_flags(X) ::= . { X = nullptr; }
decl_flags(X) ::= decl_flags(A) decl_flag(F). { X = Ctx->AddDeclFlag(A, F.Flags, F.Line); }
decl_flags(X) ::= decl_flags(A) ACTION(T) opt_paren_names(S). {
	auto *f = Ctx->AddDeclFlag(A, DF_Action, T.Line);
	f->ActionScopes = AsIdentifier(S);
	X = f;
}
decl_flags(X) ::= decl_flags(A) DEPRECATED(T) LPAREN STRCONST(S) opt_deprecation_text(M) RPAREN. {
	auto *f = Ctx->AddDeclFlag(A, DF_Deprecated, T.Line);
	f->RequiredVersion = TokenVersion(S);
	f->DeprecationText = M.Text;
	X = f;
}
decl_flags(X) ::= decl_flags(A) VERSION(T) LPAREN STRCONST(S) RPAREN. {
	auto *f = Ctx->AddDeclFlag(A, DF_Version, T.Line);
	f->RequiredVersion = TokenVersion(S);
	X = f;
}

opt_deprecation_text(X) ::= . { X = TextValue{ nullptr, Ctx->MessageLine() }; }
opt_deprecation_text(X) ::= COMMA STRCONST(S). { X = TextValue{ S.String, S.Line }; }

decl_flag(X) ::= NATIVE(T). { X = FlagValue{ DF_Native, T.Line }; }
decl_flag(X) ::= STATIC(T). { X = FlagValue{ DF_Static, T.Line }; }
decl_flag(X) ::= PRIVATE(T). { X = FlagValue{ DF_Private, T.Line }; }
decl_flag(X) ::= PROTECTED(T). { X = FlagValue{ DF_Protected, T.Line }; }
decl_flag(X) ::= LATENT(T). { X = FlagValue{ DF_Latent, T.Line }; }
decl_flag(X) ::= FINAL(T). { X = FlagValue{ DF_Final, T.Line }; }
decl_flag(X) ::= META(T). { X = FlagValue{ DF_Meta, T.Line }; }
decl_flag(X) ::= TRANSIENT(T). { X = FlagValue{ DF_Transient, T.Line }; }
decl_flag(X) ::= READONLY(T). { X = FlagValue{ DF_ReadOnly, T.Line }; }
decl_flag(X) ::= INTERNAL(T). { X = FlagValue{ DF_Internal, T.Line }; }
decl_flag(X) ::= VIRTUAL(T). { X = FlagValue{ DF_Virtual, T.Line }; }
decl_flag(X) ::= OVERRIDE(T). { X = FlagValue{ DF_Override, T.Line }; }
decl_flag(X) ::= ABSTRACT(T). { X = FlagValue{ DF_Abstract, T.Line }; }
decl_flag(X) ::= VARARG(T). { X = FlagValue{ DF_VarArg, T.Line }; }
decl_flag(X) ::= UI(T). { X = FlagValue{ DF_UI, T.Line }; }
decl_flag(X) ::= PLAY(T). { X = FlagValue{ DF_Play, T.Line }; }
decl_flag(X) ::= CLEARSCOPE(T). { X = FlagValue{ DF_ClearScope, T.Line }; }
decl_flag(X) ::= VIRTUALSCOPE(T). { X = FlagValue{ DF_VirtualScope, T.Line }; }

opt_const(X) ::= . { X = FlagValue{ 0, Ctx->MessageLine() }; }
opt_const(X) ::= CONST(T). { X = FlagValue{ DF_FuncConst, T.Line }; }

function_body(X) ::= body_or_semicolon(A). { X = A; }
body_or_semicolon(X) ::= SEMICOLON. { X = nullptr; }
body_or_semicolon(X) ::= compound_stmt(A). { X = A; }

param_list(X) ::= . { X = nullptr; }
param_list(X) ::= VOID. { X = nullptr; }
param_list(X) ::= params(A). { X = A; }
param_list(X) ::= params(A) COMMA ELLIPSIS. {
	X = Ctx->StrictAppend(A, Ctx->Make<FuncParamDeclNode>(NK_FuncParamDecl, Ctx->MessageLine()));
}

params(X) ::= param(A). { X = A; }
params(X) ::= params(A) COMMA param(B). { X = Ctx->StrictAppend(A, B); }

param(X) ::= param_quals(Q) type(T) IDENTIFIER(N). { X = Ctx->MakeParam(Q, T, TokenName(N), nullptr, 0); }
param(X) ::= param_quals(Q) type(T) IDENTIFIER(N) EQ expr(E). { X = Ctx->MakeParam(Q, T, TokenName(N), E, 0); }
param(X) ::= param_quals(Q) type(T) AND IDENTIFIER(N). { X = Ctx->MakeParam(Q, T, TokenName(N), nullptr, PF_Out); }
param(X) ::= param_quals(Q) type(T) AND IDENTIFIER(N) EQ expr(E). {
	X = Ctx->MakeParam(Q, T, TokenName(N), E, PF_Out);
}

param_quals(X) ::= . { X = FlagValue{ 0, 0 }; }
param_quals(X) ::= param_quals(A) IN(T). { X = FlagValue{ A.Flags | PF_In, T.Line }; }
param_quals(X) ::= param_quals(A) OUT(T). { X = FlagValue{ A.Flags | PF_Out, T.Line }; }
param_quals(X) ::= param_quals(A) OPTIONAL(T). { X = FlagValue{ A.Flags | PF_Optional, T.Line }; }

static_array_def(X) ::= STATICCONST type(T) IDENTIFIER(N) LBRACKET RBRACKET EQ LBRACE expr_list(V) RBRACE SEMICOLON. {
	X = Ctx->MakeStaticArray(T, TokenName(N), V);
}
static_array_def(X) ::= STATICCONST type(T) LBRACKET RBRACKET IDENTIFIER(N) EQ LBRACE expr_list(V) RBRACE SEMICOLON. {
	X = Ctx->MakeStaticArray(T, TokenName(N), V);
}

// ---- types ----

int_type_keyword(X) ::= SBYTE(T). { X = TypeCodeValue{ BT_SInt8, T.Line }; }
int_type_keyword(X) ::= BYTE(T). { X = TypeCodeValue{ BT_UInt8, T.Line }; }
int_type_keyword(X) ::= SHORT(T). { X = TypeCodeValue{ BT_SInt16, T.Line }; }
int_type_keyword(X) ::= USHORT(T). { X = TypeCodeValue{ BT_UInt16, T.Line }; }
int_type_keyword(X) ::= INT(T). { X = TypeCodeValue{ BT_SInt32, T.Line }; }
int_type_keyword(X) ::= UINT(T). { X = TypeCodeValue{ BT_UInt32, T.Line }; }

basic_type_keyword(X) ::= int_type_keyword(A). { X = A; }
basic_type_keyword(X) ::= BOOL(T). { X = TypeCodeValue{ BT_Bool, T.Line }; }
basic_type_keyword(X) ::= FLOAT(T). { X = TypeCodeValue{ BT_FloatAuto, T.Line }; }
basic_type_keyword(X) ::= DOUBLE(T). { X = TypeCodeValue{ BT_Float64, T.Line }; }
basic_type_keyword(X) ::= VECTOR2(T). { X = TypeCodeValue{ BT_Vector2, T.Line }; }
basic_type_keyword(X) ::= VECTOR3(T). { X = TypeCodeValue{ BT_Vector3, T.Line }; }
basic_type_keyword(X) ::= VECTOR4(T). { X = TypeCodeValue{ BT_Vector4, T.Line }; }
basic_type_keyword(X) ::= NAME(T). { X = TypeCodeValue{ BT_Name, T.Line }; }
basic_type_keyword(X) ::= SOUND(T). { X = TypeCodeValue{ BT_Sound, T.Line }; }
basic_type_keyword(X) ::= STATE(T). { X = TypeCodeValue{ BT_State, T.Line }; }
basic_type_keyword(X) ::= COLOR(T). { X = TypeCodeValue{ BT_Color, T.Line }; }
basic_type_keyword(X) ::= LET(T). { X = TypeCodeValue{ BT_Let, T.Line }; }

simple_type(X) ::= basic_type_keyword(A). { X = Ctx->MakeBasicType(A.Code, nullptr, false, A.Line); }
simple_type(X) ::= IDENTIFIER(N). {
	X = Ctx->MakeBasicType(BT_UserType, Ctx->MakeIdentifier(TokenName(N), N.Line), false, N.Line);
}
simple_type(X) ::= ATSIGN IDENTIFIER(N). {
	X = Ctx->MakeBasicType(BT_NativeType, Ctx->MakeIdentifier(TokenName(N), N.Line), false, N.Line);
}
simple_type(X) ::= READONLY LT IDENTIFIER(N) GT. {
	X = Ctx->MakeBasicType(BT_UserType, Ctx->MakeIdentifier(TokenName(N), N.Line), true, N.Line);
}
simple_type(X) ::= READONLY LT ATSIGN IDENTIFIER(N) GT. {
	X = Ctx->MakeBasicType(BT_NativeType, Ctx->MakeIdentifier(TokenName(N), N.Line), true, N.Line);
}
simple_type(X) ::= DOT dotted_name(A). { X = Ctx->MakeBasicType(BT_UserType, AsIdentifier(A), false, LineOf(A)); }

aggregate_type(X) ::= MAP(T) LT type_with_dims(K) COMMA type_with_dims(V) GT. {
	auto *m = Ctx->Make<MapTypeNode>(NK_MapType, T.Line);
	m->KeyType = AsType(K);
	m->ValueType = AsType(V);
	X = m;
}
aggregate_type(X) ::= MAPITERATOR(T) LT type_with_dims(K) COMMA type_with_dims(V) GT. {
	auto *m = Ctx->Make<MapIteratorTypeNode>(NK_MapIteratorType, T.Line);
	m->KeyType = AsType(K);
	m->ValueType = AsType(V);
	X = m;
}
aggregate_type(X) ::= ARRAY(T) LT type_with_dims(E) GT. {
	auto *a = Ctx->Make<DynArrayTypeNode>(NK_DynArrayType, T.Line);
	a->ElementType = AsType(E);
	X = a;
}
aggregate_type(X) ::= function_ptr_type(A). { X = A; }
aggregate_type(X) ::= CLASS(T) opt_class_restriction(R). {
	auto *c = Ctx->Make<ClassTypeNode>(NK_ClassType, T.Line);
	c->RestrictTo = AsIdentifier(R);
	X = c;
}

function_scope(X) ::= UI. { X = DF_UI; }
function_scope(X) ::= PLAY. { X = DF_Play; }
function_scope(X) ::= CLEARSCOPE. { X = DF_ClearScope; }

function_ptr_type(X) ::= FN(T) LT function_scope(S) return_types(R) LPAREN fptr_param_list(P) RPAREN GT. {
	auto *f = Ctx->Make<FuncPtrTypeNode>(NK_FuncPtrType, T.Line);
	f->ScopeFlags = int32_t(S);
	f->ReturnTypes = AsType(R);
	f->ParamTypes = static_cast<FuncPtrParamDeclNode *>(P);
	X = f;
}
function_ptr_type(X) ::= FN(T) LT VOID GT. {
	auto *f = Ctx->Make<FuncPtrTypeNode>(NK_FuncPtrType, T.Line);
	f->ScopeFlags = -1;
	X = f;
}

fptr_param_list(X) ::= . { X = nullptr; }
fptr_param_list(X) ::= VOID. { X = nullptr; }
fptr_param_list(X) ::= fptr_params(A). { X = A; }

fptr_params(X) ::= fptr_param(A). { X = A; }
fptr_params(X) ::= fptr_params(A) COMMA fptr_param(B). { X = Ctx->StrictAppend(A, B); }

fptr_param(X) ::= param_quals(Q) type(T). { X = Ctx->MakeFuncPtrParam(Q, T, 0); }
fptr_param(X) ::= param_quals(Q) type(T) AND. { X = Ctx->MakeFuncPtrParam(Q, T, PF_Out); }

opt_class_restriction(X) ::= . { X = nullptr; }
opt_class_restriction(X) ::= LT dotted_name(A) GT. { X = A; }

type(X) ::= simple_type(A). { X = A; AsType(X)->ArrayDims = nullptr; }
type(X) ::= aggregate_type(A). { X = A; AsType(X)->ArrayDims = nullptr; }

type_with_dims(X) ::= type(A). { X = A; }
type_with_dims(X) ::= type(A) array_dims(D). { X = A; AsType(X)->ArrayDims = D; }

type_list(X) ::= type_with_dims(A). { X = A; }
type_list(X) ::= type_list(A) COMMA type_with_dims(B). { X = Ctx->StrictAppend(A, B); }

return_types(X) ::= VOID. { X = nullptr; }
return_types(X) ::= type_list(A). { X = A; }

array_dim(X) ::= LBRACKET(T) opt_expr(A) RBRACKET. {
	if (A != nullptr)
	{
		X = A;
	}
	else
	{
		auto *e = Ctx->Make<ExpressionNode>(NK_Expression, T.Line);
		e->Op = PEX_None;
		X = e;
	}
}

array_dims(X) ::= array_dim(A). { X = A; }
array_dims(X) ::= array_dims(A) array_dim(B). { X = Ctx->StrictAppend(A, B); }

// ---- expressions and constants ----

primary(X) ::= IDENTIFIER(N). { X = Ctx->MakeExprId(TokenName(N), N.Line); }
primary(X) ::= SUPER(T). {
	auto *e = Ctx->Make<ExpressionNode>(NK_Expression, T.Line);
	e->Op = PEX_Super;
	X = e;
}
primary(X) ::= constant(A). { X = A; }
primary(X) ::= LPAREN expr(A) COMMA expr(B) COMMA expr(C) COMMA expr(D) RPAREN. {
	X = Ctx->MakeVector(A, B, C, D);
}
primary(X) ::= LPAREN expr(A) COMMA expr(B) COMMA expr(C) RPAREN. { X = Ctx->MakeVector(A, B, C, nullptr); }
primary(X) ::= LPAREN expr(A) COMMA expr(B) RPAREN. { X = Ctx->MakeVector(A, B, nullptr, nullptr); }
primary(X) ::= LPAREN expr(A) RPAREN. { X = A; }
primary(X) ::= LPAREN error RPAREN. { X = nullptr; }
primary(X) ::= primary(A) LPAREN argument_list(B) RPAREN. {
	auto *call = Ctx->Make<ExprFuncCallNode>(NK_ExprFuncCall, LineOf(A));
	call->Op = PEX_Call;
	call->Callee = AsExpr(A);
	call->Arguments = AsParm(B);
	X = call;
}
primary(X) ::= LPAREN CLASS LT IDENTIFIER(N) GT RPAREN LPAREN argument_list(B) RPAREN. {
	auto *cast = Ctx->Make<ExprClassCastNode>(NK_ExprClassCast, N.Line);
	cast->Op = PEX_ClassCast;
	cast->ClassName = TokenName(N);
	cast->Arguments = AsParm(B);
	X = cast;
}
primary(X) ::= LPAREN function_ptr_type(T) RPAREN LPAREN expr(E) RPAREN. {
	auto *cast = Ctx->Make<ExprFuncPtrCastNode>(NK_ExprFuncPtrCast, LineOf(T));
	cast->Op = PEX_FunctionCast;
	cast->TargetType = static_cast<FuncPtrTypeNode *>(T);
	cast->TargetType->ArrayDims = nullptr;
	cast->Operand = AsExpr(E);
	X = cast;
}
primary(X) ::= primary(A) LBRACKET expr(B) RBRACKET. { X = Ctx->MakeBinary(PEX_Index, A, B, LineOf(B)); }
primary(X) ::= primary(A) DOT IDENTIFIER(N). {
	auto *m = Ctx->Make<ExprMemberAccessNode>(NK_ExprMemberAccess, N.Line);
	m->Op = PEX_Member;
	m->Object = AsExpr(A);
	m->MemberName = TokenName(N);
	X = m;
}
primary(X) ::= primary(A) INCR. { X = Ctx->MakeUnary(PEX_PostIncrement, A); }
primary(X) ::= primary(A) DECR. { X = Ctx->MakeUnary(PEX_PostDecrement, A); }

unary_expr(X) ::= primary(A). { X = A; }
unary_expr(X) ::= SUB unary_expr(A). { X = Ctx->MakeNegate(A); }
unary_expr(X) ::= ADD unary_expr(A). { X = Ctx->MakePlus(A); }
unary_expr(X) ::= DECR unary_expr(A). { X = Ctx->MakeUnary(PEX_PreDecrement, A); }
unary_expr(X) ::= INCR unary_expr(A). { X = Ctx->MakeUnary(PEX_PreIncrement, A); }
unary_expr(X) ::= TILDE unary_expr(A). { X = Ctx->MakeUnary(PEX_BitNot, A); }
unary_expr(X) ::= BANG unary_expr(A). { X = Ctx->MakeUnary(PEX_Not, A); }
unary_expr(X) ::= SIZEOF unary_expr(A). { X = Ctx->MakeUnary(PEX_SizeOf, A); }
unary_expr(X) ::= ALIGNOF unary_expr(A). { X = Ctx->MakeUnary(PEX_AlignOf, A); }

expr(X) ::= unary_expr(A). { X = A; }
expr(X) ::= expr(A) ADD expr(B). { X = Ctx->MakeBinary(PEX_Add, A, B); }
expr(X) ::= expr(A) SUB expr(B). { X = Ctx->MakeBinary(PEX_Subtract, A, B); }
expr(X) ::= expr(A) MUL expr(B). { X = Ctx->MakeBinary(PEX_Multiply, A, B); }
expr(X) ::= expr(A) DIV expr(B). { X = Ctx->MakeBinary(PEX_Divide, A, B); }
expr(X) ::= expr(A) MOD expr(B). { X = Ctx->MakeBinary(PEX_Modulus, A, B); }
expr(X) ::= expr(A) POW expr(B). { X = Ctx->MakeBinary(PEX_Power, A, B); }
expr(X) ::= expr(A) CROSSPROD expr(B). { X = Ctx->MakeBinary(PEX_Cross, A, B); }
expr(X) ::= expr(A) DOTPROD expr(B). { X = Ctx->MakeBinary(PEX_Dot, A, B); }
expr(X) ::= expr(A) LSH expr(B). { X = Ctx->MakeBinary(PEX_ShiftLeft, A, B); }
expr(X) ::= expr(A) RSH expr(B). { X = Ctx->MakeBinary(PEX_ShiftRight, A, B); }
expr(X) ::= expr(A) URSH expr(B). { X = Ctx->MakeBinary(PEX_ShiftRightUnsigned, A, B); }
expr(X) ::= expr(A) DOTDOT expr(B). { X = Ctx->MakeBinary(PEX_Concat, A, B); }
expr(X) ::= expr(A) LT expr(B). { X = Ctx->MakeBinary(PEX_Less, A, B); }
expr(X) ::= expr(A) GT expr(B). { X = Ctx->MakeBinary(PEX_Greater, A, B); }
expr(X) ::= expr(A) LTEQ expr(B). { X = Ctx->MakeBinary(PEX_LessEqual, A, B); }
expr(X) ::= expr(A) GTEQ expr(B). { X = Ctx->MakeBinary(PEX_GreaterEqual, A, B); }
expr(X) ::= expr(A) LTGTEQ expr(B). { X = Ctx->MakeBinary(PEX_ThreeWay, A, B); }
expr(X) ::= expr(A) IS expr(B). { X = Ctx->MakeBinary(PEX_Is, A, B); }
expr(X) ::= expr(A) EQEQ expr(B). { X = Ctx->MakeBinary(PEX_Equal, A, B); }
expr(X) ::= expr(A) NEQ expr(B). { X = Ctx->MakeBinary(PEX_NotEqual, A, B); }
expr(X) ::= expr(A) APPROXEQ expr(B). { X = Ctx->MakeBinary(PEX_ApproxEqual, A, B); }
expr(X) ::= expr(A) AND expr(B). { X = Ctx->MakeBinary(PEX_BitAnd, A, B); }
expr(X) ::= expr(A) XOR expr(B). { X = Ctx->MakeBinary(PEX_BitXor, A, B); }
expr(X) ::= expr(A) OR expr(B). { X = Ctx->MakeBinary(PEX_BitOr, A, B); }
expr(X) ::= expr(A) ANDAND expr(B). { X = Ctx->MakeBinary(PEX_And, A, B); }
expr(X) ::= expr(A) OROR expr(B). { X = Ctx->MakeBinary(PEX_Or, A, B); }
expr(X) ::= expr(A) EQ expr(B). { X = Ctx->MakeBinary(PEX_Assign, A, B); }
expr(X) ::= expr(A) ADDEQ expr(B). { X = Ctx->MakeBinary(PEX_AddAssign, A, B); }
expr(X) ::= expr(A) SUBEQ expr(B). { X = Ctx->MakeBinary(PEX_SubtractAssign, A, B); }
expr(X) ::= expr(A) MULEQ expr(B). { X = Ctx->MakeBinary(PEX_MultiplyAssign, A, B); }
expr(X) ::= expr(A) DIVEQ expr(B). { X = Ctx->MakeBinary(PEX_DivideAssign, A, B); }
expr(X) ::= expr(A) MODEQ expr(B). { X = Ctx->MakeBinary(PEX_ModulusAssign, A, B); }
expr(X) ::= expr(A) LSHEQ expr(B). { X = Ctx->MakeBinary(PEX_ShiftLeftAssign, A, B); }
expr(X) ::= expr(A) RSHEQ expr(B). { X = Ctx->MakeBinary(PEX_ShiftRightAssign, A, B); }
expr(X) ::= expr(A) URSHEQ expr(B). { X = Ctx->MakeBinary(PEX_ShiftRightUnsignedAssign, A, B); }
expr(X) ::= expr(A) ANDEQ expr(B). { X = Ctx->MakeBinary(PEX_BitAndAssign, A, B); }
expr(X) ::= expr(A) OREQ expr(B). { X = Ctx->MakeBinary(PEX_BitOrAssign, A, B); }
expr(X) ::= expr(A) XOREQ expr(B). { X = Ctx->MakeBinary(PEX_BitXorAssign, A, B); }
expr(X) ::= expr(A) SCOPE expr(B). { X = Ctx->MakeBinary(PEX_Scope, A, B); }
expr(X) ::= expr(A) QUESTION expr(B) COLON expr(C). {
	auto *t = Ctx->Make<ExprTernaryNode>(NK_ExprTernary, LineOf(A));
	t->Op = PEX_Conditional;
	t->Condition = AsExpr(A);
	t->ThenValue = AsExpr(B);
	t->ElseValue = AsExpr(C);
	X = t;
}

expr_list(X) ::= expr(A). { X = A; }
expr_list(X) ::= expr_list(A) COMMA expr(B). { X = Ctx->StrictAppend(A, B); }

argument_list(X) ::= opt_argument(A). { X = A; }
argument_list(X) ::= argument_list(A) COMMA(T) opt_argument(B). { X = Ctx->AppendArgument(A, B, T.Line); }

opt_argument(X) ::= . { X = nullptr; }
opt_argument(X) ::= argument(A). { X = A; }

argument(X) ::= IDENTIFIER(N) COLON expr(E). {
	auto *p = Ctx->Make<FuncParmNode>(NK_FuncParm, N.Line);
	p->ArgValue = AsExpr(E);
	p->ArgLabel = TokenName(N);
	X = p;
}
argument(X) ::= expr(E). {
	auto *p = Ctx->Make<FuncParmNode>(NK_FuncParm, LineOf(E));
	p->ArgValue = AsExpr(E);
	X = p;
}

string_seq(X) ::= STRCONST(S). { X = Ctx->MakeString(S.String, S.Line); }
string_seq(X) ::= string_seq(A) STRCONST(S). { X = Ctx->JoinString(A, S.String); }

constant(X) ::= string_seq(A). { X = Ctx->EndString(A); }
constant(X) ::= INTCONST(T). { X = Ctx->MakeConstant(BuiltinSInt32, uint64_t(uint32_t(T.Int)), T.Line); }
constant(X) ::= UINTCONST(T). { X = Ctx->MakeConstant(BuiltinUInt32, uint64_t(uint32_t(T.Int)), T.Line); }
constant(X) ::= FLOATCONST(T). { X = Ctx->MakeFloatConstant(T.Float, T.Line); }
constant(X) ::= NAMECONST(T). { X = Ctx->MakeConstant(BuiltinName, uint64_t(uint32_t(T.Int)), T.Line); }
constant(X) ::= FALSE(T). { X = Ctx->MakeConstant(BuiltinBool, 0, T.Line); }
constant(X) ::= TRUE(T). { X = Ctx->MakeConstant(BuiltinBool, 1, T.Line); }
constant(X) ::= NULLPTR(T). { X = Ctx->MakeConstant(BuiltinNullPtr, 0, T.Line); }

// ---- statements ----

statement(X) ::= SEMICOLON. { X = nullptr; }
statement(X) ::= case_label(A). { X = A; }
statement(X) ::= compound_stmt(A). { X = A; }
statement(X) ::= expr_stmt(A) SEMICOLON. { X = A; }
statement(X) ::= multi_assign_stmt(A) SEMICOLON. { X = A; }
statement(X) ::= let_stmt(A) SEMICOLON. { X = A; }
statement(X) ::= local_var_decl(A) SEMICOLON. { X = A; }
statement(X) ::= error SEMICOLON. { X = nullptr; }
statement(X) ::= static_array_def(A). { X = A; }
statement(X) ::= selection_stmt(A). { X = A; }
statement(X) ::= loop_stmt(A). { X = A; }
statement(X) ::= foreach_array(A). { X = A; }
statement(X) ::= foreach_map(A). { X = A; }
statement(X) ::= foreach_block(A). { X = A; }
statement(X) ::= foreach_cast(A). { X = A; }
statement(X) ::= jump_stmt(A). { X = A; }

jump_stmt(X) ::= CONTINUE(T) SEMICOLON. { X = Ctx->Make<ContinueStmtNode>(NK_ContinueStmt, T.Line); }
jump_stmt(X) ::= BREAK(T) SEMICOLON. { X = Ctx->Make<BreakStmtNode>(NK_BreakStmt, T.Line); }
jump_stmt(X) ::= RETURN(T) SEMICOLON. { X = Ctx->Make<ReturnStmtNode>(NK_ReturnStmt, T.Line); }
jump_stmt(X) ::= RETURN(T) expr_list(A) SEMICOLON. {
	auto *r = Ctx->Make<ReturnStmtNode>(NK_ReturnStmt, T.Line);
	r->ReturnValues = A;
	X = r;
}

compound_stmt(X) ::= LBRACE(T) RBRACE. { X = Ctx->Make<CompoundStmtNode>(NK_CompoundStmt, T.Line); }
compound_stmt(X) ::= LBRACE(T) statement_list(A) RBRACE. {
	auto *c = Ctx->Make<CompoundStmtNode>(NK_CompoundStmt, T.Line);
	c->Statements = A;
	X = c;
}
compound_stmt(X) ::= LBRACE(T) error RBRACE. { X = Ctx->Make<CompoundStmtNode>(NK_CompoundStmt, T.Line); }

statement_list(X) ::= statement(A). { X = A; }
statement_list(X) ::= statement_list(A) statement(B). { X = TolerantAppend(A, B); }

expr_stmt(X) ::= expr(A). {
	auto *s = Ctx->Make<ExpressionStmtNode>(NK_ExpressionStmt, LineOf(A));
	s->Expr = AsExpr(A);
	X = s;
}

loop_stmt(X) ::= while_or_until(W) LPAREN expr(C) RPAREN statement(B). {
	X = Ctx->MakeLoop(W, C, B, 0, W.Line);
}
loop_stmt(X) ::= DO(T) statement(B) while_or_until(W) LPAREN expr(C) RPAREN. {
	X = Ctx->MakeLoop(W, C, B, 1, T.Line);
}
loop_stmt(X) ::= FOR(T) LPAREN for_init(I) SEMICOLON opt_expr(C) SEMICOLON expr_stmt_list(S) RPAREN statement(B). {
	auto *loop = Ctx->Make<IterationStmtNode>(NK_IterationStmt, T.Line);
	loop->Condition = AsExpr(C);
	loop->LoopBody = B;
	loop->StepExprs = static_cast<ExpressionStmtNode *>(S);
	auto *block = Ctx->Make<CompoundStmtNode>(NK_CompoundStmt, T.Line);
	block->Statements = TolerantAppend(I, loop);
	X = block;
}

foreach_array(X) ::= FOREACH(T) LPAREN var_name(V) COLON expr(E) RPAREN statement(B). {
	auto *f = Ctx->Make<ArrayIterationStmtNode>(NK_ArrayIterationStmt, T.Line);
	f->ElementVar = static_cast<VarNameNode *>(V);
	f->Collection = AsExpr(E);
	f->LoopBody = B;
	X = f;
}
foreach_map(X) ::= FOREACH(T) LPAREN var_name(K) COMMA var_name(V) COLON expr(E) RPAREN statement(B). {
	auto *f = Ctx->Make<MapIterationStmtNode>(NK_MapIterationStmt, T.Line);
	f->KeyVar = static_cast<VarNameNode *>(K);
	f->ValueVar = static_cast<VarNameNode *>(V);
	f->Collection = AsExpr(E);
	f->LoopBody = B;
	X = f;
}
foreach_block(X) ::= FOREACH(T) LPAREN var_name(A) COMMA var_name(V) COMMA var_name(W) COLON expr(E) RPAREN statement(B). {
	auto *f = Ctx->Make<BlockIterationStmtNode>(NK_BlockIterationStmt, T.Line);
	f->FirstVar = static_cast<VarNameNode *>(A);
	f->SecondVar = static_cast<VarNameNode *>(V);
	f->ThirdVar = static_cast<VarNameNode *>(W);
	f->Collection = AsExpr(E);
	f->LoopBody = B;
	X = f;
}
foreach_cast(X) ::= FOREACH(T) LPAREN var_name(C) var_name(V) COLON expr(E) RPAREN statement(B). {
	auto *f = Ctx->Make<CastIterationStmtNode>(NK_CastIterationStmt, T.Line);
	f->CastTypeName = static_cast<VarNameNode *>(C);
	f->ElementVar = static_cast<VarNameNode *>(V);
	f->Collection = AsExpr(E);
	f->LoopBody = B;
	X = f;
}

while_or_until(X) ::= WHILE(T). { X = KeywordValue{ KST_WHILE, T.Line }; }
while_or_until(X) ::= UNTIL(T). { X = KeywordValue{ KST_UNTIL, T.Line }; }

for_init(X) ::= local_var_decl(A). { X = A; }
for_init(X) ::= expr_stmt_list(A). { X = A; }

expr_stmt_list(X) ::= . { X = nullptr; }
expr_stmt_list(X) ::= expr_stmt(A). { X = A; }
expr_stmt_list(X) ::= expr_stmt_list(A) COMMA expr_stmt(B). { X = Ctx->StrictAppend(A, B); }

opt_expr(X) ::= . { X = nullptr; }
opt_expr(X) ::= expr(A). { X = A; }

selection_stmt(X) ::= if_head(A). [IF] { X = A; }
selection_stmt(X) ::= if_head(A) ELSE statement(B). { static_cast<IfStmtNode *>(A)->ElseBranch = B; X = A; }
if_head(X) ::= IF(T) LPAREN expr(C) RPAREN statement(B). {
	auto *i = Ctx->Make<IfStmtNode>(NK_IfStmt, T.Line);
	i->Condition = AsExpr(C);
	i->ThenBranch = B;
	X = i;
}
selection_stmt(X) ::= SWITCH(T) LPAREN expr(C) RPAREN statement(B). {
	auto *s = Ctx->Make<SwitchStmtNode>(NK_SwitchStmt, T.Line);
	s->Selector = AsExpr(C);
	s->Body = B;
	X = s;
}

case_label(X) ::= CASE(T) expr(E) COLON. {
	auto *c = Ctx->Make<CaseStmtNode>(NK_CaseStmt, T.Line);
	c->CaseValue = AsExpr(E);
	X = c;
}
case_label(X) ::= DEFAULT(T) COLON. { X = Ctx->Make<CaseStmtNode>(NK_CaseStmt, T.Line); }

multi_assign_stmt(X) ::= LBRACKET expr_list(A) RBRACKET EQ expr(E). {
	auto *a = Ctx->Make<AssignStmtNode>(NK_AssignStmt, LineOf(A));
	a->Targets = A;
	a->Source = AsExpr(E);
	a->AssignOp = KST_EQ;
	X = a;
}
let_stmt(X) ::= LET LBRACKET field_name_list(A) RBRACKET EQ expr(E). {
	auto *a = Ctx->Make<AssignStmtDeclNode>(NK_AssignStmtDecl, LineOf(A));
	a->Targets = AsIdentifier(A);
	a->Source = AsExpr(E);
	a->AssignOp = KST_EQ;
	X = a;
}

local_var_decl(X) ::= type(T) var_inits(V). {
	auto *l = Ctx->Make<LocalVarStmtNode>(NK_LocalVarStmt, LineOf(T));
	l->VarType = AsType(T);
	l->Variables = static_cast<VarInitNode *>(V);
	X = l;
}

var_init(X) ::= IDENTIFIER(N). { X = Ctx->MakeVarInit(N, nullptr, nullptr, false); }
var_init(X) ::= IDENTIFIER(N) array_dims(D). { X = Ctx->MakeVarInit(N, D, nullptr, false); }
var_init(X) ::= IDENTIFIER(N) EQ expr(E). { X = Ctx->MakeVarInit(N, nullptr, E, false); }
var_init(X) ::= IDENTIFIER(N) EQ LBRACE expr_list(E) RBRACE. { X = Ctx->MakeVarInit(N, nullptr, E, true); }
var_init(X) ::= IDENTIFIER(N) array_dims(D) EQ LBRACE expr_list(E) RBRACE. { X = Ctx->MakeVarInit(N, D, E, true); }
var_init(X) ::= IDENTIFIER EQ LBRACE error RBRACE. { X = nullptr; }

var_inits(X) ::= var_init(A). { X = A; }
var_inits(X) ::= var_inits(A) COMMA var_init(B). { X = Ctx->StrictAppend(A, B); }
