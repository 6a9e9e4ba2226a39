#pragma once
// The duplicate review and the contact merge in the program: each pushed over the window
// as a full screen ("/contact/review-similar-contacts", "/contact/merge-contact"), the
// review's rows with the signed-in user's rights, its merge opening the merge screen, and
// the opener the contact form hands its similar contacts to.

namespace contacts {
class ReviewSimilarContactsOpener;
}

namespace app {

// The program's review opener: pushes the review and completes with what it closed
// with ("Success", "Merged" or none). Registers its two screens on first use.
contacts::ReviewSimilarContactsOpener& reviewSimilarContactsOpener();

// Registers the review and merge screens with the router.
void installReviewContact();

}  // namespace app
