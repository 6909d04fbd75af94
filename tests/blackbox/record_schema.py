"""Checks vorlith's standard output against the record schema in docs/, so that
the schema that users are given and the records that the programs write
cannot drift apart.

Every line must be UTF-8, parse as JSON and be valid under the schema
(draft 2020-12, python3-jsonschema: run under Debian's /usr/bin/python3).
"""
import functools
import json
import os

try:
    import jsonschema
except ImportError as error:
    raise ImportError("the black-box tests check vorlith's records with python3-jsonschema; "
                      "run them under Debian's /usr/bin/python3") from error

SCHEMA_PATH = os.path.join(os.path.dirname(__file__), "../../docs/vorlith-records.schema.json")
ANNOTATIONS = {"title", "description"}


def _inline_references(node, definitions):
    """The schema with every local "#/$defs/..." reference replaced by what it
    names: the same constraints, checked about twice as fast. A reference's
    siblings may only be annotations, so merging them changes no meaning."""
    if isinstance(node, list):
        return [_inline_references(item, definitions) for item in node]
    if not isinstance(node, dict):
        return node
    node = {key: _inline_references(value, definitions)
            for key, value in node.items() if key != "$defs"}
    reference = node.pop("$ref", None)
    if reference is None:
        return node
    prefix = "#/$defs/"
    if not reference.startswith(prefix) or not set(node) <= ANNOTATIONS:
        raise ValueError("unsupported reference in the record schema: %r" % reference)
    return {**_inline_references(definitions[reference[len(prefix):]], definitions), **node}


def _forbids(branch, key):
    return branch.get("additionalProperties") is False and key not in branch.get("properties", {})


def _exclusive(branches):
    """Whether no object can match two of the branches: of every two, one
    requires a key that the other forbids."""
    return all(any(_forbids(b, key) for key in a.get("required", ())) or
               any(_forbids(a, key) for key in b.get("required", ()))
               for i, a in enumerate(branches) for b in branches[i + 1:])


@functools.lru_cache(maxsize=None)
def _validator():
    with open(SCHEMA_PATH, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    schema = _inline_references(schema, schema.get("$defs", {}))
    # Where the kinds exclude each other, "exactly one" and "at least one" are
    # the same test, and the latter stops at the first kind that matches.
    if "oneOf" in schema and _exclusive(schema["oneOf"]):
        schema["anyOf"] = schema.pop("oneOf")
    return jsonschema.Draft202012Validator(schema)


# The check of a line depends on nothing but its text, and a run repeats most
# lines (2^k visits of a folder k levels down, many runs of one tree), so each
# distinct line is checked once per test program.
@functools.lru_cache(maxsize=1 << 20)
def _line_problem(line):
    try:
        record = json.loads(line.decode("utf-8"))
    except ValueError as error:
        return "not a UTF-8 JSON text: %s" % error
    error = jsonschema.exceptions.best_match(_validator().iter_errors(record))
    return None if error is None else "not a record of the schema: %s" % error.message


def check_records(stdout):
    """Raises AssertionError for the first line of vorlith's standard output
    (bytes) that is not a record of the schema. An unfinished last line is
    left to the caller's own checks."""
    for number, line in enumerate(stdout.split(b"\n")[:-1], 1):
        problem = _line_problem(line)
        if problem:
            raise AssertionError("vorlith output line %d %r is %s" % (number, line, problem))
