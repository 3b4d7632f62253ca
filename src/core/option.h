// The settings of a run: defaults, then command-line switches, then the option file.
#pragma once

#include <string>
#include <vector>

// The largest number of bootstrap samples, permutation shuffles or restarts an option may ask for
// (the automatic permutation count stops there too).
constexpr int MAX_REPEAT_COUNT = 1000000000;

struct option_data {
  int genotype_format = 0;       // genotype file layout: 0 "original", 1 "prefile"
  int haplotype_inference = 0;   // 1 = run the haplotype inference
  int initialize = 0;            // EM start: 0 uniform, 1 equilibrium, 2 random
  int d_flag = 0;                // -d was given with a value (recorded only)
  int loci_divided_size = 32;    // first value of "haplotype" (recorded only)
  int overlap_size = 0;          // second value of "haplotype" (recorded only)
  int maximum_LRC_search = 0;    // number of EM restarts searching the maximum LRC (0 = none)
  int LRC_search_detail = 0;     // nonzero = print the details of every restart
  double SNP_rejection = 0.0;    // loci with major allele frequency above 1 - this are not selected
  int reject_missing = 0;        // subjects with at least this many missing loci are left out (0 = no limit)
  int pairwiseLD = 0;            // 1 = print pairwise LD measures
  int combinationLD = 0;         // recorded only
  int haplotype_heterozygosity = 0; // recorded only (window size)
  int bootstrap = 0;             // number of bootstrap samples (0 = none)
  int permutation = 0;           // permutation samples; 0 none; -1 chosen from the observed p-value
  int diplotype_output = 0;      // 1 = print each subject's diplotype configurations
  double EM_iteration_criteria = 1.00001; // 1 + the convergence value written in the file
  double significance_level = 0.05;
  int extra_message = 0;         // 1 = extra output (per-subject genotypes, EM traces)
  int select_loci_count = 0;     // entries of select_loci (0 = no list)
  std::vector<int> select_loci;  // locus numbers counted from 1, as written (0 for a site name)
  // Per entry of select_loci: the site name written there (an ID, or CHR:POS), or empty for a
  // locus number. Names become numbers once the genotype file has been read.
  std::vector<std::string> select_loci_name;
  std::string target_haplotype;  // the target haplotype as written after "="
  std::string region;            // CHR:FROM-TO: the sites of a VCF, BCF or PLINK input kept (empty: all)
  int mode_count = 1;            // valid entries of mode_of_inheritance (0 to 4)
  int mode_of_inheritance[4] = {1, 2, 3, 4}; // 1 dominant, 2 recessive, 3 genotype, 4 over_dominant
  int switch_penetrance = 0;     // 1 = phenotype code 0 means affected and 1 unaffected
  int penetrance_analysis = 0;   // 1 = run the case-control association
  double initial_penetrance[3] = {0.9, 0.9, 0.9};
  int QTL_analysis = 0;          // 1 = run the quantitative-trait association
  int phenotype_format = 1;      // phenotype or QTL file layout: 0 with_ID, 1 no_ID
  int htSNP = 0;                 // 1 = htSNP and SNP anchored haplotype set calculation
  int select_htSNP_count = 0;    // entries of select_htSNP
  std::vector<int> select_htSNP; // locus numbers counted from 1
  int test_of_haplotype_set = 0; // 1 = test haplotype sets instead of a target haplotype
  double haplotype_frequency_criteria = -0.1; // -0.1 = not given (derived from the data)
  int convert_Normal_distribution = 0; // 1 = replace trait values by normal scores
  int window = 0;                // 1 = run the sliding window test
  int window_size = 9;           // loci per window
  int full_report = 1;           // 1 = each analysis prints its full report
  int outlier = 0;               // 1 = report outlying subjects
  int ld_picture_r2 = 0;         // 1 = the LD picture of -o is coloured by r^2 instead of D'
  int confidence_interval = 0;   // 1 = likelihood-based confidence intervals
  double confidence_interval_criteria = 0.95;
  int check_ID = 0;              // 1 = list every subject's phenotype or trait value after reading
  unsigned int random_seed = 0;  // -s: seed of the random generator; 0 = from the clock
  int regression = 0;            // 1 = haplotype regression with covariates (keyword or -c)
  int regression_additive = 0;   // 1 = additive haplotype terms even when a target haplotype is given
  double regression_frequency = 0.01; // additive terms: haplotypes above this frequency; the rest pooled
  int progressive_EM = 0;        // 1 = the inference finds its candidate haplotypes batch by batch
  double progressive_trim = 1e-6; // haplotypes below this frequency are dropped after each batch
  int progressive_batch = 4;     // loci added per batch
};

// Sets every field to its default. Returns 0.
int init_option(option_data& option);

// How every EM of a run iterates, fixed once from the options and handed to each EM. An analysis
// that needs another start (random restarts) takes a copy with its own start.
struct em_settings {
  // The EM stops when two successive log10 likelihoods differ by at most eps, the log10 of the
  // stored criterion (1 + the value written in the option file).
  double eps = 0.0;
  // With eps of 100 or more the EM takes no step and reports the likelihood of its start.
  bool takes_steps = true;
  int initialize = 0;             // start: 0 uniform, 1 equilibrium, 2 random
  bool trace = false;             // iteration traces of the EMs that report (extra_message)
  double initial_penetrance[3] = {0.9, 0.9, 0.9};  // start of the penetrance EM

  // A restart replaces a kept estimate only when it gains more than this over the reference
  // likelihood (or LRC): twice the convergence tolerance, scaled by the reference.
  double restart_tolerance(double reference) const;
  // The same settings with another start.
  em_settings with_start(int method) const;
};
em_settings EM_settings(const option_data& option);

