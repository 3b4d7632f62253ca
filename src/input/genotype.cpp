// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "input/genotype.h"

genotype_data* get_genotype(const std::string& file_name, option_data& option) { return nullptr; }

int get_genotype_original(genotype_data& data, option_data& option) { return 0; }

int get_genotype_prefile(genotype_data& data, option_data& option) { return 0; }

int set_allele_code(int locus, int position, const char* allele, int* name_count, char (*names)[4], std::uint8_t* genotype, locus_data& locus_entry) { return 0; }

int check_comment(char* line) { return 0; }

void free_genotype(genotype_data* data) {}
