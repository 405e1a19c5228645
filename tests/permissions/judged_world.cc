// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/permissions/judged_world.h"

#include <cstdio>
#include <deque>
#include <map>
#include <string>

namespace permissions {
namespace {

// Reads the rights by position, so "r-x" gives kR | kX, and a character other than the expected
// letter counts as a right not given. The text must hold at least three characters.
unsigned RightsOf(std::string_view text) {
  return (text[0] == 'r' ? kR : 0) | (text[1] == 'w' ? kW : 0) |
         (text[2] == 'x' ? kX : 0);
}

std::string TextOf(unsigned rights) {
  std::string text = "---";
  if (rights & kR) text[0] = 'r';
  if (rights & kW) text[1] = 'w';
  if (rights & kX) text[2] = 'x';
  return text;
}

// Takes a comma-separated list such as "u:7:rw-,g:8:r--,m::rw-". Empty text gives nullopt, a thing
// without an ACL, which Hand treats differently from an ACL that names nobody.
std::optional<ExtraRights> ParseAcl(std::string_view text) {
  if (text.empty()) return std::nullopt;
  ExtraRights extra;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{}
                                           : text.substr(comma + 1);
    const std::size_t first = item.find(':');
    const std::size_t second = item.find(':', first + 1);
    const std::string_view tag = item.substr(0, first);
    // For "m::rw-" the colons are at 1 and 2, so the id is empty. It is turned into a number only
    // in the branch for named entries, because std::stoul throws on empty text.
    const std::string id(item.substr(first + 1, second - first - 1));
    const unsigned rights = RightsOf(item.substr(second + 1));
    if (tag == "m") {
      extra.mask = rights;
    } else {
      NamedRights named{static_cast<unsigned>(std::stoul(id)), rights};
      (tag == "u" ? extra.users : extra.groups).push_back(named);
    }
  }
  return extra;
}

// Splits an octal mode into its three digits: 0750 gives owner 7, group 5 and other 0. Of the bits
// above them, the sticky and set-group bits are kept and the rest dropped.
Thing Make(Kind kind, unsigned owner, unsigned group, unsigned mode,
           std::string_view acl) {
  Thing thing;
  thing.kind = kind;
  thing.owner = owner;
  thing.group = group;
  thing.owner_rights = mode >> 6 & 7;
  thing.group_rights = mode >> 3 & 7;
  thing.other_rights = mode & 7;
  thing.special = mode & (kStickyBit | kSetGroupBit);
  thing.extra = ParseAcl(acl);
  return thing;
}

// The fixed tree under "/" that absolute link targets enter.
struct RootTree {
  Thing root = Dir(kRootId, kRootId, 0755);
  Thing b = Dir(kUserB, kTeamGroup, 0755);
  Thing b_file = Plain(kUserB, kTeamGroup, 0644);
  // With mode 0700, what this directory holds is closed to group and others; ViewOf therefore
  // tests for it separately.
  Thing vault = Dir(kRootId, kRootId, 0700);
  // A link reached through another link: a world ending in a link to "/v/back" takes a second
  // round in Asker::Run and ends at a_file.
  Thing back = SymLink(kRootId, "/a/f");
  Thing a = Dir(kUserA, kTeamGroup, 0755);
  Thing a_file = Plain(kUserA, kTeamGroup, 0600);
};

// One shared instance, so the addresses stay the same for the whole run. WhereIs depends on that,
// as it recognises these things by pointer.
const RootTree& Tree() {
  static const RootTree tree;
  return tree;
}

// "x", the file beside a link, of the link's owner.
const Thing& Beside(unsigned owner) {
  // A std::map keeps its elements in place when others are added, so references returned for
  // earlier owners stay valid.
  static std::map<unsigned, Thing> files;
  auto [it, made] = files.try_emplace(owner);
  if (made) it->second = Plain(owner, kTeamGroup, 0640);
  return it->second;
}

// What the rule is handed of one thing.
struct Handed {
  host::FileInfo info;
  host::AccessAcl acl;
  bool has_acl = false;
};

// Translates a thing into the file information and ACL that the rule takes. A pipe leaves all
// three type flags false. Without an ACL, handed->acl is left untouched, and callers check has_acl
// before pointing to it.
void Hand(const Thing& thing, unsigned long inode, Handed* handed) {
  host::FileInfo& info = handed->info;
  info = {};
  info.is_directory = thing.kind == Kind::kDirectory;
  info.is_regular = thing.kind == Kind::kFile;
  info.is_symlink = thing.kind == Kind::kSymlink;
  info.mode = thing.ShownMode();
  info.uid = thing.owner;
  info.gid = thing.group;
  info.links = info.is_directory ? 2 : thing.names;
  info.device = 1;
  info.inode = inode;
  handed->has_acl = thing.extra.has_value();
  if (!handed->has_acl) return;
  host::AccessAcl& acl = handed->acl;
  acl = {};
  acl.state = host::AccessAcl::State::kEntries;
  auto add = [&acl](host::AclTag tag, unsigned rights, unsigned id) {
    acl.entries[acl.count++] = {tag, static_cast<std::uint16_t>(rights), id};
  };
  // The entries go in the order owner, named users, owning group, named groups, mask, other. The
  // owning group keeps its own rights here, with the mask as a separate entry.
  add(host::AclTag::kUserObj, thing.owner_rights, 0);
  for (const NamedRights& named : thing.extra->users) {
    add(host::AclTag::kUser, named.rights, named.id);
  }
  add(host::AclTag::kGroupObj, thing.group_rights, 0);
  for (const NamedRights& named : thing.extra->groups) {
    add(host::AclTag::kGroup, named.rights, named.id);
  }
  add(host::AclTag::kMask, thing.extra->mask, 0);
  add(host::AclTag::kOther, thing.other_rights, 0);
}

// Walks one world as a path lookup would, collecting the steps, and puts the question to the trust
// functions at each link and at the end. Run adds to the members as it goes, so an Asker serves
// for one run.
class Asker {
 public:
  Asker(const World& world, bool path_known)
      : world_(world), path_known_(path_known) {}
  Ending Run();

 private:
  const Handed& HandOf(const Thing* thing) {
    Handed& handed = handed_.emplace_back();
    // The inode is the number of things handed so far, this one included, so the first gets 1.
    Hand(*thing, handed_.size(), &handed);
    return handed;
  }
  trust::Found FoundOf(const Thing* object, bool with_directory);
  void Push(const Thing* thing, const Thing* holder, trust::Reached how,
            bool link);
  // Resolves a link's text from `directory_`; sets `object_`.
  void Resolve(const Thing& link);

  const World& world_;
  const bool path_known_;
  // A deque, because steps_ and the Found values keep pointers into its elements, and emplace_back
  // on a deque leaves existing elements where they are.
  std::deque<Handed> handed_;
  std::vector<trust::PathStep> steps_;
  Ending ending_;
  const Thing* directory_ = nullptr;
  const Handed* directory_handed_ = nullptr;
  // The owner that the verdict on the latest link gave; it stays empty until a link has been
  // followed.
  std::optional<unsigned> link_owner_;
};

// Records one step for the rule and, except for the start, one hop for the caller. The holder is
// the directory in which the thing was found, null for the root.
void Asker::Push(const Thing* thing, const Thing* holder, trust::Reached how,
                 bool link) {
  const Handed& handed = HandOf(thing);
  steps_.push_back({&handed.info, handed.has_acl ? &handed.acl : nullptr, how});
  if (how != trust::Reached::kStart) {
    ending_.hops.push_back({thing, holder, link});
  }
  // A link does not become the current directory: a relative target such as "x" is looked up in
  // the directory that holds the link.
  if (!link) {
    directory_ = thing;
    directory_handed_ = &handed;
  }
}

void Asker::Resolve(const Thing& link) {
  const RootTree& tree = Tree();
  const Thing* holder = directory_;
  Push(&link, holder, trust::Reached::kLink, true);
  // The relative targets "x" and "gone" leave directory_ alone. The absolute ones push the root
  // and one directory below it, so directory_ ends as the parent of the new object.
  if (link.target == "x") {
    ending_.object = &Beside(link.owner);
  } else if (link.target == "gone") {
    ending_.object = nullptr;
  } else if (link.target == "/b/f") {
    Push(&tree.root, nullptr, trust::Reached::kRoot, false);
    Push(&tree.b, &tree.root, trust::Reached::kEntry, false);
    ending_.object = &tree.b_file;
  } else if (link.target == "/v/back") {
    Push(&tree.root, nullptr, trust::Reached::kRoot, false);
    Push(&tree.vault, &tree.root, trust::Reached::kEntry, false);
    ending_.object = world_.vault_empty ? nullptr : &tree.back;
  } else {  // "/a/f"
    Push(&tree.root, nullptr, trust::Reached::kRoot, false);
    Push(&tree.a, &tree.root, trust::Reached::kEntry, false);
    ending_.object = &tree.a_file;
  }
}

// A null object leaves the entry unset, which is how a missing file is put to the rule. The
// directory is handed over on request, so that JudgeRead can first be asked without it.
trust::Found Asker::FoundOf(const Thing* object, bool with_directory) {
  trust::Found found;
  if (object != nullptr) {
    const Handed& handed = HandOf(object);
    found.entry = &handed.info;
    if (handed.has_acl) found.entry_acl = &handed.acl;
  }
  if (with_directory) {
    found.directory = &directory_handed_->info;
    if (directory_handed_->has_acl) {
      found.directory_acl = &directory_handed_->acl;
    }
  }
  found.link_owner = link_owner_;
  if (path_known_) found.path = steps_;
  return found;
}

// The hops, object and directory of the result may point into the world, so the caller must keep
// the world alive as long as it uses the Ending. The path must have at least one directory.
Ending Asker::Run() {
  steps_.reserve(16);
  Push(&world_.path[0], nullptr, trust::Reached::kStart, false);
  for (std::size_t i = 1; i < world_.path.size(); ++i) {
    Push(&world_.path[i], &world_.path[i - 1], trust::Reached::kEntry, false);
  }
  ending_.object = world_.end ? &*world_.end : nullptr;
  const trust::HostFacts facts{.effective_uid = world_.runner};
  // The longest chain these targets can form is two links, from the end to "/v/back" and on to
  // "/a/f", so the bound of four does not cut a walk short.
  for (int hops = 0; ending_.object != nullptr &&
                     ending_.object->kind == Kind::kSymlink && hops < 4;
       ++hops) {
    const trust::LinkVerdict verdict =
        trust::JudgeLink(FoundOf(ending_.object, true), facts);
    if (verdict.refusal != Refusal::kNone) {
      // A refused link ends the walk there: the object remains the link itself and the directory
      // the one that holds it.
      ending_.judged.verdict = trust::Verdict::kRefuse;
      ending_.judged.refusal = verdict.refusal;
      ending_.directory = directory_;
      return ending_;
    }
    link_owner_ = verdict.link_owner;
    // Without the path, the walk hands only the directory it ends in.
    if (!path_known_) steps_.clear();
    Resolve(*ending_.object);
  }
  if (world_.writing) {
    ending_.judged = trust::JudgeWrite(FoundOf(ending_.object, true), facts);
  } else {
    // A read is judged from the file alone first. The directory is added, and the question
    // repeated, when the answer is kAskDirectory.
    ending_.judged = trust::JudgeRead(FoundOf(ending_.object, false), facts);
    if (ending_.judged.verdict == trust::Verdict::kAskDirectory) {
      ending_.judged = trust::JudgeRead(FoundOf(ending_.object, true), facts);
    }
  }
  ending_.directory = directory_;
  return ending_;
}

std::string IdName(unsigned id) {
  switch (id) {
    case kRootId:
      return "kRootId";
    case kUserA:
      return "kUserA";
    case kUserB:
      return "kUserB";
    case kOverflowId:
      return "kOverflowId";
    case kTeamGroup:
      return "kTeamGroup";
    case kOrdinaryRunner:
      return "kOrdinaryRunner";
  }
  return std::to_string(id);
}

// Writes the form that ParseAcl reads, with users first, then groups, then the mask.
// "g:8:r--,u:7:rw-,m::rw-" thus comes back as "u:7:rw-,g:8:r--,m::rw-".
std::string AclText(const Thing& thing) {
  if (!thing.extra) return {};
  std::string text;
  for (const NamedRights& named : thing.extra->users) {
    text += "u:" + std::to_string(named.id) + ":" + TextOf(named.rights) + ",";
  }
  for (const NamedRights& named : thing.extra->groups) {
    text += "g:" + std::to_string(named.id) + ":" + TextOf(named.rights) + ",";
  }
  return text + "m::" + TextOf(thing.extra->mask);
}

// Gives the call that would build the thing again, for use in RowOf. Rights of 7, 5 and 0 with no
// special bits print as 0750.
std::string ThingText(const Thing& thing) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "0%o",
                thing.special | thing.owner_rights << 6 |
                    thing.group_rights << 3 | thing.other_rights);
  const std::string acl = AclText(thing);
  const std::string acl_arg = acl.empty() ? "" : ", \"" + acl + "\"";
  const std::string ids = IdName(thing.owner) + ", " + IdName(thing.group);
  switch (thing.kind) {
    case Kind::kDirectory:
      return "Dir(" + ids + ", " + mode + acl_arg + ")";
    case Kind::kFile:
      // The short form needs both conditions: the ACL is the argument after the name count, so a
      // file with an ACL must spell out the count even when it is 1.
      if (acl.empty() && thing.names == 1) {
        return "Plain(" + ids + ", " + mode + ")";
      }
      return "Plain(" + ids + ", " + mode + ", " + std::to_string(thing.names) +
             acl_arg + ")";
    case Kind::kPipe:
      return "Pipe(" + ids + ", " + mode + ")";
    // Group and mode are left out because SymLink sets them itself, to the owner's id and 0777.
    case Kind::kSymlink:
      return "SymLink(" + IdName(thing.owner) + ", \"" + thing.target + "\", " +
             std::to_string(thing.names) + ")";
  }
  return {};
}

}  // namespace

// Compares addresses, not contents, so it needs the same World object that was given to Ask. A
// thing found nowhere else is taken to be the file beside a link.
std::string WhereIs(const Thing* thing, const World& world) {
  if (thing == nullptr) return "nothing";
  const RootTree& tree = Tree();
  const std::pair<const Thing*, const char*> fixed[] = {
      {&tree.root, "/"},     {&tree.b, "/b"},         {&tree.b_file, "/b/f"},
      {&tree.vault, "/v"},   {&tree.back, "/v/back"}, {&tree.a, "/a"},
      {&tree.a_file, "/a/f"}};
  for (const auto& [known, name] : fixed) {
    if (thing == known) return name;
  }
  for (std::size_t i = 0; i < world.path.size(); ++i) {
    if (thing == &world.path[i]) return "path " + std::to_string(i);
  }
  if (world.end && thing == &*world.end) return "end";
  return "x";
}

// Builds a text of what the person can find out about the world, so two worlds that look alike to
// them give equal texts. Read permission on a directory shows names; search permission shows the
// status of what is in it.
std::string ViewOf(const Person& person, const World& world) {
  const unsigned runner = world.runner;
  std::string view;
  auto status = [&view](const Thing& thing) { view += ThingText(thing) + ";"; };
  auto searched = [&](const Thing& directory) {
    return May(person, directory, kX, runner);
  };
  auto listed = [&](const Thing& directory) {
    return May(person, directory, kR, runner);
  };
  // Where the run began, and what lies below it.
  status(world.path[0]);
  for (std::size_t i = 0; i < world.path.size(); ++i) {
    const Thing& directory = world.path[i];
    const bool last = i + 1 == world.path.size();
    if (listed(directory)) {
      view += "names:";
      if (!last) view += "d;";
      if (last && world.end) view += "end;";
      if (last && world.end && world.end->target == "x") view += "x;";
    }
    if (!searched(directory)) {
      // The bar closes each directory's part, also when nothing in it could be seen. The loop then
      // goes on to the directories below, which are judged by their own rights.
      view += "|";
      continue;
    }
    if (!last) status(world.path[i + 1]);
    if (last && world.end) status(*world.end);
    if (last && world.end && world.end->target == "x") {
      status(Beside(world.end->owner));
    }
    view += "|";
  }
  // The tree under "/": only what may be seen of its vault.
  const RootTree& tree = Tree();
  // Either right is enough to tell whether the vault is empty: reading lists the name, and
  // searching lets a lookup of it succeed or fail.
  if (searched(tree.vault) || listed(tree.vault)) {
    view += world.vault_empty ? "vault:;" : "vault:back;";
  }
  return view;
}

Thing Dir(unsigned owner, unsigned group, unsigned mode, std::string_view acl) {
  return Make(Kind::kDirectory, owner, group, mode, acl);
}

Thing Plain(unsigned owner, unsigned group, unsigned mode, unsigned long names,
            std::string_view acl) {
  Thing thing = Make(Kind::kFile, owner, group, mode, acl);
  thing.names = names;
  return thing;
}

Thing Pipe(unsigned owner, unsigned group, unsigned mode) {
  return Make(Kind::kPipe, owner, group, mode, {});
}

Thing SymLink(unsigned owner, std::string_view target, unsigned long names) {
  Thing thing = Make(Kind::kSymlink, owner, owner, 0777, {});
  thing.target = target;
  thing.names = names;
  return thing;
}

Ending Ask(const World& world, bool path_known) {
  return Asker(world, path_known).Run();
}

// Formats a world as a designated initialiser that can stand as a row in a table of test cases.
// Double quotes in the description become single ones, as they would end the string literal early.
std::string RowOf(const World& world, std::string_view what) {
  std::string said(what);
  for (char& c : said) {
    if (c == '"') c = '\'';
  }
  std::string row =
      "{.what = \"" + said + "\", .runner = " + IdName(world.runner) +
      ", .writing = " + (world.writing ? "kWrite" : "kRead") + ", .path = {";
  for (std::size_t i = 0; i < world.path.size(); ++i) {
    row += (i ? ", " : "") + ThingText(world.path[i]);
  }
  row += "}, .end = ";
  row += world.end ? ThingText(*world.end) : std::string("std::nullopt");
  return row + (world.vault_empty ? ", .vault_empty = true}" : "}");
}

}  // namespace permissions
