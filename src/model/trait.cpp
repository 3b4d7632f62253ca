// Modes of inheritance. A mode turns the two target flags of every candidate diplotype into the
// class that selects its penetrance or trait mean. Only the flags (bytes 0 and 1) are read, and
// they are refreshed by set_diplotype_class before every application, so modes can be applied one
// after another on the same set without a reset.
#include "model/trait.h"

namespace {
// Visits every class entry through the packed genotypes' own pointers: a copied set (null
// hypothesis, bootstrap replicate) reaches the entries of the set it was copied from.
template <class Rule>
void assign_classes(estimate_set& set, Rule rule) {
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    diplotype_class_entry* entry = genotype.classes;
    if (entry == nullptr) continue;
    for (int i = 0; i < genotype.diplotype_count; i++) rule(entry[i]);
  }
}

}  // namespace

int no_association_model(estimate_set& set) {
  assign_classes(set, [](diplotype_class_entry& e) { e.diplotype_class = 0; });
  return 0;
}

int dominant_model(estimate_set& set) {
  assign_classes(set, [](diplotype_class_entry& e) {
    e.diplotype_class = (e.first_is_target || e.second_is_target) ? 1 : 0;
  });
  return 0;
}

int recessive_model(estimate_set& set) {
  assign_classes(set, [](diplotype_class_entry& e) {
    e.diplotype_class = (e.first_is_target && e.second_is_target) ? 1 : 0;
  });
  return 0;
}

int genotype_model(estimate_set& set) {
  assign_classes(set, [](diplotype_class_entry& e) {
    e.diplotype_class = static_cast<std::uint8_t>((e.first_is_target ? 1 : 0) + (e.second_is_target ? 1 : 0));
  });
  return 0;
}

int over_dominant_model(estimate_set& set) {
  assign_classes(set, [](diplotype_class_entry& e) {
    e.single_target = ((e.first_is_target ? 1 : 0) != (e.second_is_target ? 1 : 0)) ? 1 : 0;
    e.diplotype_class = e.single_target;
  });
  return 0;
}

// The degrees of freedom count the classes beyond the first that the mode can use; an empty class
// does not lower them. A code outside 0 to 4 assigns nothing and has no degrees of freedom.
int trait_inheritance_model(estimate_set& set, int mode) {
  switch (mode) {
    case 0:
      no_association_model(set);
      return 0;
    case 1:
      dominant_model(set);
      return 1;
    case 2:
      recessive_model(set);
      return 1;
    case 3:
      genotype_model(set);
      return 2;
    case 4:
      over_dominant_model(set);
      return 1;
    default:
      return 0;
  }
}
