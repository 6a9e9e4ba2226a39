#!/usr/bin/env python3
"""Generates the C++ schema records from schema.graphql.

Usage: generate_schema.py <schema.graphql> <output dir> <number of .cpp parts>

Writes <output dir>/graphql/schema_types.h and schema_types_<n>.cpp. Standard
library only: it runs at build time on every platform the client builds on.
"""

import os
import re
import sys

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
    "const", "constexpr", "continue", "decltype", "default", "delete", "do", "double", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
    "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private",
    "protected", "public", "register", "return", "short", "signed", "sizeof", "static", "struct",
    "switch", "template", "this", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "while", "xor", "concept", "requires",
    "co_await", "co_return", "co_yield", "signals", "slots", "emit", "foreach", "forever",
    "fromJson", "toJson", "toLogJson", "write",
}

SCALARS = {
    # schema scalar: (reading kind, C++ type)
    "String": ("detail::Text", "QString"),
    "ID": ("detail::Text", "QString"),
    "Int": ("detail::Int", "qint64"),
    "Float": ("detail::Real", "double"),
    "Boolean": ("detail::Bool", "bool"),
    "AWSDateTime": ("detail::DateTimeK", "core::DateTime"),
    "AWSDate": ("detail::DateK", "core::DateTime"),
    "AWSTime": ("detail::TimeK", "core::DateTime"),
    "AWSJSON": ("detail::Any", "Json"),
}

TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|#[^\n]*|[A-Za-z_][A-Za-z0-9_]*|-?\d+(?:\.\d+)?|[{}()\[\]:!@=,]|\s+|.')


class SchemaError(Exception):
    pass


SKIP = re.compile(r"^# generator: skip begin$.*?^# generator: skip end$", re.M | re.S)


def tokenize(text):
    # A marked section holds types that other code reads with records of its own.
    text = SKIP.sub("", text)
    out = []
    for m in TOKEN.finditer(text):
        t = m.group(0)
        if t.isspace() or t.startswith("#") or t == ",":
            continue
        out.append(t)
    return out


class Parser:
    def __init__(self, tokens):
        self.t = tokens
        self.i = 0

    def peek(self):
        return self.t[self.i] if self.i < len(self.t) else None

    def take(self, expected=None):
        tok = self.peek()
        if tok is None:
            raise SchemaError("unexpected end of schema")
        if expected is not None and tok != expected:
            raise SchemaError(f"expected {expected!r}, got {tok!r} near token {self.i}")
        self.i += 1
        return tok

    def directives(self):
        out = {}
        while self.peek() == "@":
            self.take("@")
            name = self.take()
            args = {}
            if self.peek() == "(":
                self.take("(")
                while self.peek() != ")":
                    key = self.take()
                    self.take(":")
                    val = self.take()
                    if val.startswith('"'):
                        val = bytes(val[1:-1], "utf-8").decode("unicode_escape")
                    elif val in ("true", "false"):
                        val = val == "true"
                    args[key] = val
                self.take(")")
            out[name] = args
        return out

    def type_ref(self):
        if self.peek() == "[":
            self.take("[")
            inner = self.type_ref()
            self.take("]")
            ref = {"list": inner}
        else:
            ref = {"name": self.take()}
        ref["required"] = False
        if self.peek() == "!":
            self.take("!")
            ref["required"] = True
        return ref

    def parse(self):
        enums, objects = {}, []
        while self.peek() is not None:
            tok = self.take()
            if tok.startswith('"'):
                continue  # a description
            if tok == "directive":
                # Declarations of the directives this generator understands: skipped.
                while self.peek() != "on":
                    self.take()
                self.take("on")
                self.take()
                while self.peek() == "|":
                    self.take()
                    self.take()
                continue
            if tok == "scalar":
                self.take()
                continue
            if tok == "enum":
                name = self.take()
                self.directives()
                self.take("{")
                members = []
                while self.peek() != "}":
                    members.append(self.take())
                self.take("}")
                enums[name] = members
                continue
            if tok in ("type", "input"):
                name = self.take()
                dirs = self.directives()
                self.take("{")
                fields = []
                while self.peek() != "}":
                    fname = self.take()
                    args = []
                    if self.peek() == "(":
                        self.take("(")
                        while self.peek() != ")":
                            aname = self.take()
                            self.take(":")
                            aref = self.type_ref()
                            args.append({"name": aname, "type": aref, "dirs": self.directives()})
                        self.take(")")
                    self.take(":")
                    ref = self.type_ref()
                    fdirs = self.directives()
                    fields.append({"name": fname, "type": ref, "dirs": fdirs, "args": args})
                self.take("}")
                objects.append({"kind": tok, "name": name, "dirs": dirs, "fields": fields})
                continue
            raise SchemaError(f"unexpected {tok!r}")
        return enums, objects


def ident(name):
    return name + "_" if name in CPP_KEYWORDS else name


ROOTS = ("Query", "Subscription", "Mutation")


class Generator:
    def __init__(self, enums, objects):
        self.enums = enums
        self.roots = {o["name"]: o for o in objects if o["kind"] == "type" and o["name"] in ROOTS}
        for o in self.roots.values():
            o["fields"] = [f for f in o["fields"] if "ownDocument" not in f["dirs"]]
        self.types = {o["name"]: o for o in objects if o["kind"] == "type" and o["name"] not in ROOTS}
        for o in self.types.values():
            o["fields"] = [f for f in o["fields"] if "unread" not in f["dirs"]]
        self.inputs = {o["name"]: o for o in objects if o["kind"] == "input"}
        for name in list(self.types) + list(self.inputs):
            if name in enums or (name in self.types and name in self.inputs):
                raise SchemaError(f"{name} is declared twice")

    def wrapper_name(self, name):
        o = self.inputs[name]
        return o["dirs"].get("wrapper", {}).get("name", "Input" + name)

    # ---- records --------------------------------------------------------------

    def kind(self, ref):
        if "list" in ref:
            item = ref["list"]
            return f"detail::List<{self.kind(item)}, {'false' if item['required'] else 'true'}>"
        n = ref["name"]
        if n in SCALARS:
            return SCALARS[n][0]
        if n in self.enums:
            return f"detail::Enum<{n}>"
        if n in self.types:
            return f"detail::Record<{n}>"
        raise SchemaError(f"unknown type {n}")

    def cpp_type(self, ref):
        if "list" in ref:
            item = ref["list"]
            inner = self.cpp_type(item)
            return f"std::vector<{inner if item['required'] else f'std::optional<{inner}>'}>"
        n = ref["name"]
        if n in SCALARS:
            return SCALARS[n][1]
        if n in self.enums or n in self.types:
            return n
        if n in self.inputs:
            return self.wrapper_name(n)
        raise SchemaError(f"unknown type {n}")

    def field_type(self, f):
        t = self.cpp_type(f["type"])
        return t if f["type"]["required"] else f"std::optional<{t}>"

    def deps(self, o, pool):
        out = set()
        for f in o["fields"]:
            ref = f["type"]
            while "list" in ref:
                ref = ref["list"]
            if ref["name"] in pool and ref["name"] != o["name"]:
                out.add(ref["name"])
        return out

    def ordered(self, pool):
        done, order, visiting = set(), [], set()

        def visit(n):
            if n in done:
                return
            if n in visiting:
                raise SchemaError(f"{n} contains itself")
            visiting.add(n)
            for d in sorted(self.deps(pool[n], pool)):
                visit(d)
            visiting.discard(n)
            done.add(n)
            order.append(n)

        for n in pool:
            visit(n)
        return order

    def typename_rule(self, o):
        d = o["dirs"].get("typename")
        if d is None:
            return None
        return {"hold": d.get("hold", True), "write": d.get("write", True)}

    def record_decl(self, o):
        name = o["name"]
        base = o["dirs"].get("base", {}).get("name")
        lines = [f"struct {name}{' : ' + base if base else ''} {{"]
        tn = self.typename_rule(o)
        if tn and tn["hold"]:
            lines.append('  QString typeName;  // "__typename"')
        for f in o["fields"]:
            lines.append(f"  {self.field_type(f)} {ident(f['name'])};")
        lines += [
            "",
            f"  static {name} fromJson(const Json& json);",
            "  Json toJson() const { return write(false); }",
            "  // As toJson, with secrets (passwords) masked: the form for logs and debugging.",
            "  Json toLogJson() const { return write(true); }",
            "  Json write(bool mask) const;",
            "};",
            f"QDebug operator<<(QDebug dbg, const {name}& value);",
            f"inline void to_json(Json& json, const {name}& value) {{ json = value.toJson(); }}",
            "",
        ]
        return lines

    def read_expr(self, f, slot):
        ref = f["type"]
        k = self.kind(ref)
        key = f["name"]
        if "list" in ref:
            fn = "orEmpty" if ref["required"] else "optional"
        else:
            fn = "required" if ref["required"] else "optional"
        return f'detail::{fn}<{k}>(s[{slot}], "{key}")'

    def record_def(self, o):
        name = o["name"]
        tn = self.typename_rule(o)
        keys = (["__typename"] if tn else []) + [f["name"] for f in o["fields"]]
        out = [f"{name} {name}::fromJson(const Json& json) {{"]
        out.append("  static const detail::KeyTable keys{" + ", ".join(f'"{k}"' for k in keys) + "};")
        out.append(f"  const Json* s[{len(keys)}] = {{}};")
        out.append(f'  detail::collect(json, keys, s, "{name}");')
        inits = []
        if o["dirs"].get("base"):
            inits.append("{}")
        off = 0
        if tn:
            off = 1
            expr = 'detail::required<detail::Text>(s[0], "__typename")'
            if tn["hold"]:
                inits.append(expr)
            else:
                out.append(f"  (void){expr};")
        for i, f in enumerate(o["fields"]):
            inits.append(self.read_expr(f, i + off))
        if inits:
            out.append(f"  return {name}{{")
            out.append(",\n".join("      " + e for e in inits))
            out.append("  };")
        else:
            out.append(f"  return {name}{{}};")
        out.append("}")
        out.append("")
        out.append(f"Json {name}::write([[maybe_unused]] bool mask) const {{")
        out.append("  Json out = Json::object();")
        out.append(f"  out.get_ref<Json::object_t&>().reserve({len(keys)});")
        if tn and tn["hold"] and tn["write"]:
            out.append('  detail::put(out, "__typename", typeName.toStdString());')
        for f in o["fields"]:
            k = self.kind(f["type"])
            m = ident(f["name"])
            key = f["name"]
            secret = "secret" in f["dirs"]
            required = f["type"]["required"]
            val = m if required else f"*{m}"
            w = f"{k}::write({val}, mask)"
            if secret:
                w = f"mask ? Json(detail::kMasked) : {w}"
            stmt = f'detail::put(out, "{key}", {w});'
            out.append(f"  {stmt}" if required else f"  if ({m}) {stmt}")
        out.append("  return out;")
        out.append("}")
        out.append("")
        out.append(f"QDebug operator<<(QDebug dbg, const {name}& value) {{")
        out.append(f'  return detail::debugRecord(std::move(dbg), "{name}", value.toLogJson());')
        out.append("}")
        out.append("")
        return out

    # ---- inputs ---------------------------------------------------------------

    def arg_fields(self, o):
        return [f for f in o["fields"] if not ({"fixed", "accessorOnly", "customGetter"} & f["dirs"].keys())]

    def arg_type(self, f):
        t = self.cpp_type(f["type"])
        if f["type"]["required"] and "always" not in f["dirs"]:
            return t
        return f"std::optional<{t}>"

    def to_json_expr(self, ref, v, drop_nulls=False):
        if "list" in ref:
            item = ref["list"]
            inner = self.to_json_expr(item, "e")
            if item["required"]:
                body = f"a.push_back({inner});"
            elif drop_nulls:
                body = f"if (e) a.push_back({self.to_json_expr(item, '(*e)')});"
            else:
                body = f"a.push_back(e ? {self.to_json_expr(item, '(*e)')} : Json());"
            return (f"[&] {{ Json a = Json::array(); for (const auto& e : {v}) {{ {body} }} return a; }}()")
        n = ref["name"]
        if n in self.inputs:
            return f"{v}.toJson()"
        if n in self.enums:
            return f"graphql::toJson({v})"
        if n in ("AWSDateTime", "AWSDate"):
            return f"scalars::dateTimeToJson({v})"
        if n == "AWSTime":
            return f"scalars::timeToJson({v})"
        if n in ("String", "ID"):
            return f"Json({v}.toStdString())"
        return f"Json({v})"

    def input_decl(self, o):
        cls = self.wrapper_name(o["name"])
        args = self.arg_fields(o)
        lines = [f"// The schema input {o['name']}: one map, filled in key order by the constructor.",
                 f"class {cls} {{", " public:", "  struct Args {"]
        for f in args:
            t = self.arg_type(f)
            # Optional arguments may be left out of a designated initializer; required
            # ones have no default, so leaving one out is a compile-time warning.
            lines.append(f"    {t} {ident(f['name'])}{'{}' if t.startswith('std::optional') else ''};")
        lines.append("  };")
        if args:
            lines.append(f"  explicit {cls}(const Args& args);")
        else:
            lines.append(f"  {cls}();")
        if "fromJson" in o["dirs"]:
            lines.append("  // Rebuilds the input from a map through the constructor, so null values stay out.")
            lines.append(f"  static {cls} fromJson(const Json& json);")
        lines.append("  const Json& toJson() const { return map_; }")
        lines.append("  // The map as it goes out as a variable: enumerations as bare names, nested")
        lines.append("  // inputs as their own wire maps, every other value as stored.")
        lines.append("  Json toWireJson() const { return wire(map_); }")
        lines.append("  static Json wire(const Json& map);")
        for f in o["fields"]:
            lines.append("  " + self.accessor_decl(f) + ";")
        lines += [" private:", "  Json map_;", "};",
                  f"inline void to_json(Json& json, const {cls}& value) {{ json = value.toJson(); }}", ""]
        return lines

    def accessor_kind(self, f):
        ref = f["type"]
        if "list" not in ref and ref["name"] in ("String", "ID", "Int", "Float", "Boolean"):
            return SCALARS[ref["name"]]
        return None

    def accessor_strict(self, f):
        if "lenientGetter" in f["dirs"]:
            return False
        return "strictGetter" in f["dirs"] or (f["type"]["required"] and not f["dirs"].keys() & {"always", "accessorOnly"})

    def accessor_decl(self, f):
        m = ident(f["name"])
        ak = self.accessor_kind(f)
        if "customGetter" in f["dirs"]:
            return f"std::optional<QString> {m}() const"
        if ak:
            return f"{ak[1] if self.accessor_strict(f) else f'std::optional<{ak[1]}>'} {m}() const"
        return f"std::optional<Json> {m}() const"

    def wire_expr(self, ref, v):
        """A C++ expression giving the wire form of JSON value v of type ref, or None
        when the stored value already is its wire form."""
        if "list" in ref:
            inner = self.wire_expr(ref["list"], "e")
            if inner is None:
                return None
            return f"detail::wireList({v}, [](const Json& e) {{ return {inner}; }})"
        n = ref["name"]
        if n in self.enums:
            return f"detail::wireEnum({v})"
        if n in self.inputs:
            return f"{self.wrapper_name(n)}::wire({v})"
        return None

    def input_wire_def(self, o):
        cls = self.wrapper_name(o["name"])
        out = [f"Json {cls}::wire(const Json& map) {{"]
        branches = [(f["name"], self.wire_expr(f["type"], "v")) for f in o["fields"]]
        branches = [(k, e) for k, e in branches if e is not None]
        if not branches:
            out += ["  return map;", "}", ""]
            return out
        out.append("  if (!map.is_object()) return map;")
        out.append("  Json out = Json::object();")
        out.append("  auto& members = out.get_ref<Json::object_t&>();")
        out.append("  for (const auto& [k, v] : map.items()) {")
        for k, e in branches:
            out.append(f'    if (k == "{k}") {{')
            out.append(f"      members.emplace_back(k, {e});")
            out.append("      continue;")
            out.append("    }")
        out.append("    members.emplace_back(k, v);")
        out.append("  }")
        out.append("  return out;")
        out.append("}")
        out.append("")
        return out

    def input_def(self, o):
        cls = self.wrapper_name(o["name"])
        args = self.arg_fields(o)
        out = self.input_wire_def(o) + [f"{cls}::{cls}({'const Args& args' if args else ''}) : map_(Json::object()) {{"]
        for f in o["fields"]:
            key = f["name"]
            d = f["dirs"]
            if "fixed" in d:
                out.append(f'  static const Json k_{ident(key)} = Json::parse(R"json({d["fixed"]["json"]})json");')
                out.append(f'  detail::put(map_, "{key}", k_{ident(key)});')
                continue
            if d.keys() & {"accessorOnly", "customGetter"}:
                continue
            v = f"args.{ident(key)}"
            ref = f["type"]
            if self.arg_type(f).startswith("std::optional"):
                expr = self.to_json_expr(ref, f"(*{v})", "dropNulls" in d)
                if "always" in d:
                    out.append(f'  detail::put(map_, "{key}", {v} ? {expr} : Json());')
                else:
                    out.append(f'  if ({v}) detail::put(map_, "{key}", {expr});')
            else:
                expr = self.to_json_expr(ref, v, "dropNulls" in d)
                out.append(f'  detail::put(map_, "{key}", {expr});')
        out.append("}")
        out.append("")
        if "fromJson" in o["dirs"]:
            keys = [f["name"] for f in args]
            out.append(f"{cls} {cls}::fromJson(const Json& json) {{")
            out.append("  static const detail::KeyTable keys{" + ", ".join(f'"{k}"' for k in keys) + "};")
            out.append(f"  const Json* s[{len(keys)}] = {{}};")
            out.append(f'  detail::collect(json, keys, s, "{cls}");')
            out.append("  Args a{};")
            for i, f in enumerate(args):
                fn = "required" if (f["type"]["required"] or "readRequired" in f["dirs"]) else "optional"
                out.append(f'  a.{ident(f["name"])} = detail::{fn}<{self.kind(f["type"])}>(s[{i}], "{f["name"]}");')
            out.append(f"  return {cls}(a);")
            out.append("}")
            out.append("")
        for f in o["fields"]:
            if "customGetter" in f["dirs"]:
                continue  # written by hand
            m = ident(f["name"])
            key = f["name"]
            ak = self.accessor_kind(f)
            decl = self.accessor_decl(f).replace(f" {m}() const", f" {cls}::{m}() const")
            out.append(decl + " {")
            if ak:
                fn = "required" if self.accessor_strict(f) else "optional"
                out.append(f'  return detail::{fn}<{ak[0]}>(detail::member(map_, "{key}"), "{key}");')
            else:
                out.append(f'  const Json* v = detail::member(map_, "{key}");')
                out.append("  if (detail::absent(v)) return std::nullopt;")
                out.append("  return *v;")
            out.append("}")
            out.append("")
        return out


    # ---- operations -------------------------------------------------------------

    ARG_TYPES = {"String": "QString", "ID": "QString", "Int": "qint64", "Boolean": "bool", "Float": "double"}

    def gql_type(self, ref):
        t = f"[{self.gql_type(ref['list'])}]" if "list" in ref else ref["name"]
        return t + ("!" if ref["required"] else "")

    def op_arg_type(self, ref):
        if "list" in ref:
            item = ref["list"]
            if "list" not in item and item["name"] in ("String", "ID"):
                return "QStringList"
            return f"std::vector<{self.op_arg_type(item)}>"
        n = ref["name"]
        if n in self.ARG_TYPES:
            return self.ARG_TYPES[n]
        if n in self.inputs:
            return self.wrapper_name(n)
        if n in self.enums:
            return n
        raise SchemaError(f"an operation argument of type {n}")

    def op_info(self, root, f):
        ref = f["type"]
        if "list" in ref:
            rule, rec = "list", ref["list"]["name"]
            result = f"std::vector<{rec}>"
        else:
            rec = ref["name"]
            rule = "strict" if ref["required"] else "optional"
            result = rec if ref["required"] else f"std::optional<{rec}>"
        if rec not in self.types:
            raise SchemaError(f"{root}.{f['name']} returns {rec}, which is no record")
        d = f["dirs"]
        sources = [k for k in ("stored", "storedUnlessFields", "fields", "selection") if k in d]
        if len(sources) != 1:
            raise SchemaError(f"{root}.{f['name']} needs exactly one selection source")
        return {"rule": rule, "record": rec, "result": result, "source": sources[0],
                "options": root != "Subscription" and "noOptions" not in d}

    def op_params(self, root, f, info, defaults):
        params = []
        for a in f["args"]:
            if "fixed" in a["dirs"]:
                continue
            params.append(f"std::optional<{self.op_arg_type(a['type'])}> {ident(a['name'])}")
        if info["source"] == "fields":
            params.append("Json fields")
        elif info["source"] == "storedUnlessFields":
            params.append("std::optional<Json> fields" + (" = std::nullopt" if defaults else ""))
        if info["options"]:
            tag = "CustomQueryOptions" if root == "Query" else "CustomMutationOptions"
            params.append(f"std::optional<{tag}<{info['record']}>> options" + (" = std::nullopt" if defaults else ""))
        return params

    def op_return(self, root, info):
        if root == "Subscription":
            return f"SubscriptionStream<{info['record']}>"
        return f"QCoro::Task<{info['result']}>"

    def table_fn(self, root):
        return {"Query": "predefinedQueries", "Subscription": "predefinedSubscriptions",
                "Mutation": "predefinedMutations"}[root]

    def op_key(self, root, name):
        k = name[0].upper() + name[1:]
        return "On" + k if root == "Subscription" else k

    def operations_header(self):
        h = ["// Generated by generate_schema.py from the root types of schema.graphql; do not edit.",
             "#pragma once", "",
             '#include "graphql/operation.h"', '#include "graphql/schema_types.h"', "",
             "namespace graphql {", ""]
        for root in ROOTS:
            if root not in self.roots:
                continue
            h.append(f"namespace {root} {{")
            h.append("// The shared client every operation of this namespace sends through.")
            h.append("Client& client();")
            h.append(f"// The stored selections: operation key -> {{root field -> selection}}.")
            h.append(f"const Json& {self.table_fn(root)}();")
            h.append(f"inline constexpr int kOperationCount = {len(self.roots[root]['fields'])};")
            for f in self.roots[root]["fields"]:
                info = self.op_info(root, f)
                h.append(f"{self.op_return(root, info)} {f['name']}({', '.join(self.op_params(root, f, info, True))});")
            h.append(f"}}  // namespace {root}")
            h.append("")
        h += ["}  // namespace graphql", ""]
        return "\n".join(h)

    def operations_source(self):
        s = ["// Generated by generate_schema.py from the root types of schema.graphql; do not edit.",
             '#include "graphql/operations.h"', '#include "graphql/field_maps.h"', "",
             "namespace graphql {", ""]
        kinds = {"Query": "query", "Subscription": "subscription", "Mutation": "mutation"}
        for root in ROOTS:
            if root not in self.roots:
                continue
            s.append(f"namespace {root} {{")
            s.append("")
            s.append("Client& client() { return operation::client(); }")
            s.append("")
            for f in self.roots[root]["fields"]:
                info = self.op_info(root, f)
                name = f["name"]
                s.append(f"{self.op_return(root, info)} {name}({', '.join(self.op_params(root, f, info, False))}) {{")
                decls = ", ".join(f'{{"{a["name"]}", "{self.gql_type(a["type"])}"}}' for a in f["args"])
                worker = "cleanOnWorker" in f["dirs"]
                if worker:
                    # Large inputs: cleaned on a worker thread, the UI thread stays free.
                    caps = ", ".join(f"{ident(a['name'])} = std::move({ident(a['name'])})"
                                     for a in f["args"] if "fixed" not in a["dirs"])
                    # A named closure: g++ 12 destroys temporaries inside co_await twice.
                    s.append(f"  auto clean = [{caps}] {{")
                    s.append("    Json variables = Json::object();")
                    ind = "    "
                else:
                    s.append("  Json variables = Json::object();")
                    ind = "  "
                for a in f["args"]:
                    if "fixed" in a["dirs"]:
                        js = a["dirs"]["fixed"]["json"]
                        s.append(f'{ind}detail::put(variables, "{a["name"]}", Json::parse(R"json({js})json"));')
                    else:
                        s.append(f'{ind}detail::put(variables, "{a["name"]}", operation::variable({ident(a["name"])}));')
                if worker:
                    s.append("    return variables;")
                    s.append("  };")
                    s.append("  Json variables = co_await operation::onWorker(std::move(clean));")
                stored = (f'operation::renderStoredSelection(operation::lookupStored({self.table_fn(root)}(), '
                          f'"{self.op_key(root, name)}", "{name}"))')
                src = info["source"]
                if src == "stored":
                    sel = stored
                elif src == "fields":
                    sel = "operation::renderFieldMap(fields)"
                elif src == "storedUnlessFields":
                    sel = f"fields ? operation::renderFieldMap(*fields) : {stored}"
                else:
                    sel = f'operation::renderFieldMap(fieldmaps::{f["dirs"]["selection"]["name"]}())'
                s.append(f"  operation::Prepared prepared = operation::prepare(operation::Kind::{kinds[root]}, "
                         f'QStringLiteral("{name}"), {{{decls}}}, {sel}, std::move(variables));')
                if root == "Subscription":
                    s.append(f'  return SubscriptionStream<{info["record"]}>(std::move(prepared.document), '
                             f'std::move(prepared.variables), "{name}");')
                else:
                    call = "query" if root == "Query" else "mutate"
                    opt = "options" if info["options"] else f"std::optional<RequestOptions<AnyOperation>>()"
                    s.append(f"  ClientOptions request = operation::requestOptions(std::move(prepared), {opt});")
                    fn = {"strict": "readStrict", "optional": "readOptional", "list": "readList"}[info["rule"]]
                    if "readOnWorker" in f["dirs"]:
                        # Large answers: the records are read off the UI thread.
                        s.append(f"  Answer answer = co_await operation::client().{call}(std::move(request));")
                        s.append(f'  auto read = [answer = std::move(answer)] {{ return operation::{fn}<{info["record"]}>(answer, "{name}"); }};')
                        s.append(f'  co_return co_await operation::readOnWorker<{info["result"]}>(std::move(read));')
                    else:
                        s.append(f"  const Answer answer = co_await operation::client().{call}(std::move(request));")
                        s.append(f'  co_return operation::{fn}<{info["record"]}>(answer, "{name}");')
                s.append("}")
                s.append("")
            s.append(f"}}  // namespace {root}")
            s.append("")
        s += ["}  // namespace graphql", ""]
        return "\n".join(s)

    # ---- output ---------------------------------------------------------------

    def header(self):
        h = [
            "// Generated by generate_schema.py from schema.graphql; do not edit.",
            "#pragma once",
            "",
            '#include "graphql/schema_runtime.h"',
            "",
            "namespace graphql {",
            "",
        ]
        for name, members in self.enums.items():
            all_members = members + ["Unknown"]
            h.append(f"enum class {name} {{ {', '.join(ident(m) for m in all_members)} }};")
            h.append(f"template <>\nstruct EnumInfo<{name}> {{")
            h.append(f'  static constexpr const char* typeName = "{name}";')
            h.append(f"  static constexpr std::array<std::string_view, {len(all_members)}> names{{"
                     + "{" + ", ".join(f'"{m}"' for m in all_members) + "}};")
            h.append("};")
            h.append(f"inline {name} fromJson{name}(std::string_view text) {{ return enumFromText<{name}>(text); }}")
            h.append("")
        for name in self.ordered(self.types):
            h += self.record_decl(self.types[name])
        for name in self.ordered(self.inputs):
            h += self.input_decl(self.inputs[name])
        h += [
            "// Every record type by its schema name: read from JSON and written back whole,",
            "// for logs (secrets masked) and as the debug stream shows it. Lets tests walk",
            "// the schema's types without a hand-kept list.",
            "struct RecordCodec {",
            "  const char* name;",
            "  Json (*toJson)(const Json& json);",
            "  Json (*toLogJson)(const Json& json);",
            "  QString (*debugText)(const Json& json);",
            "};",
            "const std::vector<RecordCodec>& recordCodecs();",
            "",
        ]
        h += ["}  // namespace graphql", ""]
        return "\n".join(h)

    def sources(self, parts):
        items = [("type", n) for n in self.ordered(self.types)] + [("input", n) for n in self.ordered(self.inputs)]
        chunks = [[] for _ in range(parts)]
        for i, it in enumerate(items):
            chunks[i * parts // len(items)].append(it)
        out = []
        for chunk in chunks:
            s = [
                "// Generated by generate_schema.py from schema.graphql; do not edit.",
                '#include "graphql/schema_types.h"',
                "",
                "namespace graphql {",
                "",
            ]
            for kind, name in chunk:
                s += self.record_def(self.types[name]) if kind == "type" else self.input_def(self.inputs[name])
            if chunk is chunks[-1]:
                s.append("const std::vector<RecordCodec>& recordCodecs() {")
                s.append("  static const std::vector<RecordCodec> codecs{")
                for name in self.ordered(self.types):
                    s.append(f'      {{"{name}", [](const Json& j) {{ return {name}::fromJson(j).toJson(); }},')
                    s.append(f"       [](const Json& j) {{ return {name}::fromJson(j).toLogJson(); }},")
                    s.append("       [](const Json& j) {")
                    s.append("         QString text;")
                    s.append(f"         QDebug(&text) << {name}::fromJson(j);")
                    s.append("         return text;")
                    s.append("       }},")
                s.append("  };")
                s.append("  return codecs;")
                s.append("}")
                s.append("")
            s += ["}  // namespace graphql", ""]
            out.append("\n".join(s))
        return out


def write_file(path, text):
    # Always touched, so the build sees the outputs as newer than their inputs.
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        enums, objects = Parser(tokenize(f.read())).parse()
    gen = Generator(enums, objects)
    out_dir = os.path.join(argv[2], "graphql")
    os.makedirs(out_dir, exist_ok=True)
    write_file(os.path.join(out_dir, "schema_types.h"), gen.header())
    for i, text in enumerate(gen.sources(int(argv[3]))):
        write_file(os.path.join(out_dir, f"schema_types_{i}.cpp"), text)
    write_file(os.path.join(out_dir, "operations.h"), gen.operations_header())
    write_file(os.path.join(out_dir, "operations.cpp"), gen.operations_source())
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except SchemaError as e:
        print(f"schema.graphql: {e}", file=sys.stderr)
        sys.exit(1)
