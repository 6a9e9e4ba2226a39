#!/usr/bin/python3
"""Writes the address-book test's contacts into the desktop's built-in address book
through the service's own client library (an independent writer), or empties it.

usage: address_book_writer.py clear | people
"""
import sys

import gi

gi.require_version("EDataServer", "1.2")
gi.require_version("EBook", "1.2")
gi.require_version("EBookContacts", "1.2")
from gi.repository import EBook, EBookContacts, EDataServer  # noqa: E402

def tel(contact, number, types):
    attr = EBookContacts.VCardAttribute.new(None, "TEL")
    if types:
        param = EBookContacts.VCardAttributeParam.new("TYPE")
        for t in types:
            param.add_value(t)
        attr.add_param(param)
    attr.add_value(number)
    contact.append_attribute(attr)


def person(given, family, full=None):
    c = EBookContacts.Contact.new()
    c.set_property("given-name", given)
    c.set_property("family-name", family)
    c.set_property("full-name", full or f"{given} {family}")
    return c


def people():
    out = []
    zoe = person("Zoë", "Ünal 😀")
    tel(zoe, "+1 555 0101", ["CELL"])
    tel(zoe, "+1 555 0102", ["MAIN"])
    tel(zoe, "+1 555 0103", ["HOME", "VOICE"])
    tel(zoe, "+1 555 0104", ["WORK", "VOICE"])
    tel(zoe, "+1 555 0105", [])
    zoe.set_property("email-1", "zoe@example.org")
    zoe.set_property("email-2", "zoe.unal@example.com")
    zoe.set_property("org", "Acme Söhne")
    zoe.set_property("org-unit", "Sales")
    address = EBookContacts.ContactAddress.new()
    address.street = "12 Rue de la Paix"
    address.locality = "Paris"
    address.code = "75002"
    address.country = "France"
    zoe.set_property("address-work", address)
    out.append(zoe)
    shirin = person("شيرين", "حداد")
    tel(shirin, "+961 1 234 567", ["CELL"])
    out.append(shirin)
    # A full name only, and a work phone.
    nameless = EBookContacts.Contact.new()
    nameless.set_property("full-name", "Front Desk")
    tel(nameless, "+1 555 0199", ["WORK"])
    out.append(nameless)
    return out


def main():
    registry = EDataServer.SourceRegistry.new_sync(None)
    source = registry.ref_builtin_address_book()
    client = EBook.BookClient.connect_sync(source, 0xFFFFFFFF, None)  # no wait for "connected"
    ok, existing = client.get_contacts_uids_sync("", None)
    if existing:
        client.remove_contacts_sync(existing, EBookContacts.BookOperationFlags.NONE, None)
    if sys.argv[1] == "people":
        client.add_contacts_sync(people(), EBookContacts.BookOperationFlags.NONE, None)
    ok, uids = client.get_contacts_uids_sync("", None)
    print(len(uids))


if __name__ == "__main__":
    main()
