// What the parts of ModuleSoil share: the client name of its look-ups, the
// fatal report of its failures and the quiet releases of a routine that stops.
#pragma once

#include "foundation/EnterDataErrors.h"
#include "sediments/soil/SoilRecord.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace ModuleSoil::detail {

inline constexpr std::string_view Client = "ObjSoil";

// Reports the text as a fatal error of the given type, which stops.
[[noreturn]] void Fail(std::string_view text, int type = ModuleEnterData::INTERNAL);

// "Subroutine <routine>; Module ModuleSoil. ERRnn" with the ending given.
std::string Numbered(std::string_view routine, int number, std::string_view ending = "");

// Releases without checks, for a stop that unwinds; never stop.
void DropReaderQuietly(ModuleEnterData::EnterDataHandle& reader) noexcept;
void DropBoxesQuietly(ModuleBoxDif::BoxDifHandle& boxes) noexcept;

// Drops the box instance of a handle quietly when a stop unwinds the scope.
class BoxesOnUnwind {
public:
    explicit BoxesOnUnwind(ModuleBoxDif::BoxDifHandle& boxes) : boxes_(boxes) {}
    ~BoxesOnUnwind() {
        if (tidra::Unwinding()) DropBoxesQuietly(boxes_);
    }
    BoxesOnUnwind(const BoxesOnUnwind&) = delete;
    BoxesOnUnwind& operator=(const BoxesOnUnwind&) = delete;

private:
    ModuleBoxDif::BoxDifHandle& boxes_;
};

// A box map lent by the box instance of ObjBoxDif for the span of one
// routine; GiveBack returns it (a refusal stops with the text given), and a
// stop that unwinds returns it quietly.
template <class View>
class BoxMapOnLoan {
public:
    explicit BoxMapOnLoan(ModuleBoxDif::BoxDifHandle& boxes) : boxes_(boxes) {}
    ~BoxMapOnLoan() {
        if (!held_) return;
        try {
            int stat = 0;
            Unget(stat);
        } catch (...) {
        }
    }
    BoxMapOnLoan(const BoxMapOnLoan&) = delete;
    BoxMapOnLoan& operator=(const BoxMapOnLoan&) = delete;

    // Borrows the map; false when the box instance refuses it.
    bool Take() {
        int stat = 0;
        if constexpr (std::is_same_v<View, ModuleBoxDif::Boxes2DView>)
            ModuleBoxDif::GetBoxes2D(boxes_, view_, &stat);
        else
            ModuleBoxDif::GetBoxes3D(boxes_, view_, &stat);
        held_ = stat == tidra::SUCCESS_;
        return held_;
    }
    // Gives the map back; false when the box instance refuses it.
    bool GiveBack() {
        held_ = false;
        int stat = 0;
        Unget(stat);
        return stat == tidra::SUCCESS_;
    }
    const View& operator*() const { return view_; }
    const View* operator->() const { return &view_; }

private:
    void Unget(int& stat) {
        if constexpr (std::is_same_v<View, ModuleBoxDif::Boxes2DView>)
            ModuleBoxDif::UngetBoxDif2D(boxes_, view_, &stat);
        else
            ModuleBoxDif::UngetBoxDif3D(boxes_, view_, &stat);
    }
    ModuleBoxDif::BoxDifHandle& boxes_;
    View view_{};
    bool held_ = false;
};

// Runs f(i, j, k) over the work domain, k outermost, i innermost.
template <class F>
void OverWork(const SoilObject& Me, F&& f) {
    const Size3D& w = Me.WorkSize;
    for (int k = w.KLB; k <= w.KUB; ++k)
        for (int j = w.JLB; j <= w.JUB; ++j)
            for (int i = w.ILB; i <= w.IUB; ++i) f(i, j, k);
}

// The topography lent by the bathymetry for the span of one routine; a
// refused borrow or release stops with the routine's ERR01 or ERR02.
class TopographyOnLoan {
public:
    TopographyOnLoan(SoilObject& Me, std::string_view routine)
        : me_(Me), routine_(routine), view_(tidra::HeaderOf(Me.ObjBathymetry), [this](tidra::Array2DView<const float>& v) {
              int stat = 0;
              ModuleBathymetry::UngetBathymetry2D(me_.ObjBathymetry, v, &stat);
              if (stat != tidra::SUCCESS_) Fail(Numbered(routine_, 2));
          }) {
        view_.Take([this](tidra::Array2DView<const float>& v) {
            int stat = 0;
            ModuleBathymetry::GetTopography(me_.ObjBathymetry, v, &stat);
            if (stat != tidra::SUCCESS_) Fail(Numbered(routine_, 1));
        });
    }
    TopographyOnLoan(const TopographyOnLoan&) = delete;
    TopographyOnLoan& operator=(const TopographyOnLoan&) = delete;
    // The topography of column (i, j); 0 for a bathymetry without one.
    float At(int i, int j) const { return view_->IsNull() ? 0.0f : (*view_)(i, j); }
    void GiveBack() { view_.GiveBack(); }

private:
    SoilObject& me_;
    std::string_view routine_;
    tidra::LentView<tidra::Array2DView<const float>> view_;
};

}  // namespace ModuleSoil::detail
